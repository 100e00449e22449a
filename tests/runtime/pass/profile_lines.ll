; Each charge site's fuel is split by the source lines of the instructions it charges for,
; weight by weight: the lines of a block merged into another's charge go with that charge,
; and an instruction from another file (inlined code) carries its own file.
; RUN: %pass_profile -S %s | FileCheck %s

; The entry block charges 7: its own 6 (mul 2 on line 4; add, compare and branch on line
; 5; an add on line 7 of helper.hpp) and the join's add (line 8), which runs as often.
; `small` charges its shift and branch, 2 on line 6. The record names the function's own
; file and line.
; CHECK-DAG: @[[TWICE:vek.profile.text[.0-9]*]] = private unnamed_addr constant [15 x i8] c"/src/twice.cpp\00"
; CHECK-DAG: @[[HELPER:vek.profile.text[.0-9]*]] = private unnamed_addr constant [16 x i8] c"/src/helper.hpp\00"
; CHECK-DAG: @vek.profile.sites.twice = private constant [2 x { i64, i64, i64 }] [{ i64, i64, i64 } { i64 7, i64 0, i64 4 }, { i64, i64, i64 } { i64 2, i64 4, i64 1 }]
; CHECK-DAG: @vek.profile.lines.twice = private constant [5 x { i8*, i64, i64 }] [{ i8*, i64, i64 } { {{.*}}@[[TWICE]], i32 0, i32 0), i64 4, i64 2 }, { i8*, i64, i64 } { {{.*}}@[[TWICE]], i32 0, i32 0), i64 5, i64 3 }, { i8*, i64, i64 } { {{.*}}@[[HELPER]], i32 0, i32 0), i64 7, i64 1 }, { i8*, i64, i64 } { {{.*}}@[[TWICE]], i32 0, i32 0), i64 8, i64 1 }, { i8*, i64, i64 } { {{.*}}@[[TWICE]], i32 0, i32 0), i64 6, i64 2 }]
; CHECK-DAG: @vek.profile.twice = private global {{.*}}@[[TWICE]], i32 0, i32 0), i64 3, i64 2,
; The entry's call carries the function's line.
; CHECK: call i8* @__vek_profile_enter({{.*}}!dbg ![[ENTRY:[0-9]+]]
; CHECK: ![[ENTRY]] = !DILocation(line: 3, scope:

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128"
target triple = "x86_64-pc-linux-gnu"

define i64 @twice(i64 %a, i64 %b) !dbg !5 {
entry:
  %m = mul i64 %a, %b, !dbg !8
  %s = add i64 %m, %a, !dbg !9
  %t = add i64 %s, %b, !dbg !10
  %c = icmp ult i64 %t, 9, !dbg !9
  br i1 %c, label %small, label %done, !dbg !9
small:
  %u = shl i64 %t, 1, !dbg !11
  br label %done, !dbg !11
done:
  %r = phi i64 [ %t, %entry ], [ %u, %small ]
  %w = add i64 %r, 1, !dbg !13
  ret i64 %w, !dbg !13
}

!llvm.dbg.cu = !{!0}
!llvm.module.flags = !{!3, !4}
!0 = distinct !DICompileUnit(language: DW_LANG_C_plus_plus_14, file: !1, emissionKind: LineTablesOnly)
!1 = !DIFile(filename: "twice.cpp", directory: "/src")
!2 = !DIFile(filename: "helper.hpp", directory: "/src")
!3 = !{i32 7, !"Dwarf Version", i32 5}
!4 = !{i32 2, !"Debug Info Version", i32 3}
!5 = distinct !DISubprogram(name: "twice", scope: !1, file: !1, line: 3, type: !6, scopeLine: 3, spFlags: DISPFlagDefinition, unit: !0)
!6 = !DISubroutineType(types: !7)
!7 = !{}
!8 = !DILocation(line: 4, column: 3, scope: !5)
!9 = !DILocation(line: 5, column: 3, scope: !5)
!10 = !DILocation(line: 7, column: 1, scope: !12)
!12 = distinct !DILexicalBlockFile(scope: !5, file: !2, discriminator: 0)
!11 = !DILocation(line: 6, column: 3, scope: !5)
!13 = !DILocation(line: 8, column: 3, scope: !5)
