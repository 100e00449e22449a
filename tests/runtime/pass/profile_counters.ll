; A profiling build (vek-accounting<profile>) counts each charge site as finally placed
; in the node of its calling context, names that node as the caller before each call and
; gives the caller word back on return; apart from that its code is the accounting pass's
; own, charge for charge.
; Without the profile's own lines, the two builds are the same text:
; RUN: %pass -S %s | grep -v -e '^; Function Attrs' -e '^$' > %t.plain
; RUN: %pass_profile -S %s > %t.profile
; RUN: grep -v -e vek.profile -e __vek_profile -e '^; Function Attrs' -e '^$' %t.profile > %t.stripped
; RUN: diff %t.plain %t.stripped
; RUN: FileCheck %s < %t.profile

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128"
target triple = "x86_64-pc-linux-gnu"

declare void @one(i64)

; Sites, in the order placed: the entry (2: compare and branch), the loop's header, which
; charges the whole trip (6: the header's 2 and the latch's 4), the exit block `found`
; (6: call 4 + 1 word, branch 1) and the loop's exit into `found`, which takes back the
; latch's 4 that the last trip did not run; each with its one line (0: no debug
; information) holding all of its fuel.
; CHECK: @vek.profile.sites.scan = private constant [4 x { i64, i64, i64 }] [{ i64, i64, i64 } { i64 2, i64 0, i64 1 }, { i64, i64, i64 } { i64 6, i64 1, i64 1 }, { i64, i64, i64 } { i64 6, i64 2, i64 1 }, { i64, i64, i64 } { i64 -4, i64 3, i64 1 }]
; CHECK: @vek.profile.lines.scan = private constant [4 x { i8*, i64, i64 }] [{{.*}} i64 0, i64 2 }, {{.*}} i64 0, i64 6 }, {{.*}} i64 0, i64 6 }, {{.*}} i64 0, i64 -4 }]
; The fallback node: six header words and a counter per site.
; CHECK: @vek.profile.fallback.scan = private global [10 x i64] zeroinitializer
; CHECK: @vek.profile.scan = private global { i8*, i8*, i64, i64, i8*, i8*, i8*, i8*, i8* } {{.*}} i64 0, i64 4,

; CHECK-LABEL: define i64 @scan(
; CHECK-NEXT: entry:
; CHECK-NEXT: %vek.profile.caller = load i8*, i8** @__vek_profile_caller
; CHECK-NEXT: %vek.profile.node = call i8* @__vek_profile_enter(i8* bitcast ({{.*}} @vek.profile.scan to i8*))
; CHECK-NEXT: %vek.profile.counts = bitcast i8* %vek.profile.node to i64*
; CHECK-NEXT: %vek.profile.counter = getelementptr inbounds i64, i64* %vek.profile.counts, i64 6
; CHECK-NEXT: %vek.profile.count = load i64, i64* %vek.profile.counter
; CHECK-NEXT: %vek.profile.count.next = add i64 %vek.profile.count, 1
; CHECK-NEXT: store i64 %vek.profile.count.next, i64* %vek.profile.counter
; CHECK: loop:
; CHECK: getelementptr inbounds i64, i64* %vek.profile.counts, i64 7
; CHECK: found.vek.exit:
; CHECK: %vek.fuel.back = sub i64 %vek.fuel.charge{{[0-9]+}}, 4
; CHECK: getelementptr inbounds i64, i64* %vek.profile.counts, i64 9
; CHECK: br label %found
; CHECK: found:
; CHECK-NEXT: getelementptr inbounds i64, i64* %vek.profile.counts, i64 8
; CHECK: store i8* %vek.profile.node, i8** @__vek_profile_caller
; CHECK-NEXT: call void @one(i64 %i)
; The caller word goes back to what it was on entry, last before the return.
; CHECK: call void @__commit_tls()
; CHECK-NEXT: store i8* %vek.profile.caller, i8** @__vek_profile_caller
; CHECK-NEXT: ret i64 %r
define i64 @scan(i64* %p, i64 %n) {
entry:
  %empty = icmp eq i64 %n, 0
  br i1 %empty, label %done, label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %next, %latch ]
  %s = phi i64 [ 0, %entry ], [ %s2, %latch ]
  %at = getelementptr i64, i64* %p, i64 %i
  %v = load i64, i64* %at
  %hit = icmp eq i64 %v, 7
  br i1 %hit, label %found, label %latch
latch:
  %s2 = add i64 %s, %v
  %next = add i64 %i, 1
  %more = icmp ult i64 %next, %n
  br i1 %more, label %loop, label %done
found:
  call void @one(i64 %i)
  br label %done
done:
  %r = phi i64 [ 0, %entry ], [ %s2, %latch ], [ %i, %found ]
  ret i64 %r
}

; The entry function and the caller word are declared once, as the runtime defines them.
; CHECK: declare hidden i8* @__vek_profile_enter(i8*) #[[NOUNWIND:[0-9]+]]
; CHECK: attributes #[[NOUNWIND]] = { nounwind }
