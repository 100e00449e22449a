; A loop without calls keeps its running charges in registers, and the thread-local
; counters are written only after the loop. Intrinsics and inline assembly do not leave
; the function's own code, so they add no flush either. (A loop whose trips charge one
; spine also moves its signature update to its edges: loop_folds.ll.)
; RUN: %pass -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128"
target triple = "x86_64-pc-linux-gnu"

; CHECK-LABEL: define i64 @sum(
; CHECK-NOT: @__thread_local
; CHECK: loop:
; CHECK-DAG: %[[FUEL:vek.fuel.[0-9]+]] = phi i64 [ 1, %loop.vek.entry ], [ %[[CHARGE:vek.fuel.charge[0-9]*]], %loop ]
; CHECK-DAG: %[[CHARGE]] = add i64 %[[FUEL]], 4
; CHECK-NOT: @__thread_local
; CHECK: br i1 %done, label %exit.vek.exit, label %loop
; CHECK: {{^}}exit:
; CHECK-NEXT: load i64, i64* @__thread_local_fuel_used
; CHECK-NEXT: %vek.fuel.flush = add i64 %{{[0-9]+}}, %[[CHARGE]]
; CHECK: call void @__commit_tls()
; CHECK-NEXT: ret i64 %t
define i64 @sum(i64* %p, i64 %n) {
entry:
  br label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %next, %loop ]
  %s = phi i64 [ 0, %entry ], [ %t, %loop ]
  %q = getelementptr inbounds i64, i64* %p, i64 %i
  %v = load i64, i64* %q
  %t = add i64 %s, %v
  %next = add i64 %i, 1
  %done = icmp eq i64 %next, %n
  br i1 %done, label %exit, label %loop
exit:
  ret i64 %t
}

; CHECK-LABEL: define i64 @largest(
; CHECK-NOT: @__thread_local
; CHECK: call i64 @llvm.umax.i64
; CHECK-NOT: @__thread_local
; CHECK: call void asm sideeffect
; CHECK-NOT: @__thread_local
; CHECK: br i1 %done, label %exit, label %loop
; CHECK: exit:
; CHECK-NEXT: load i64, i64* @__thread_local_fuel_used
define i64 @largest(i64* %p, i64 %n) {
entry:
  br label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %next, %loop ]
  %m = phi i64 [ 0, %entry ], [ %u, %loop ]
  %q = getelementptr inbounds i64, i64* %p, i64 %i
  %v = load i64, i64* %q
  %u = call i64 @llvm.umax.i64(i64 %m, i64 %v)
  call void asm sideeffect "", ""()
  %next = add i64 %i, 1
  %done = icmp eq i64 %next, %n
  br i1 %done, label %exit, label %loop
exit:
  ret i64 %u
}

declare i64 @llvm.umax.i64(i64, i64)
