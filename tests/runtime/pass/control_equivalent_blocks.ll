; A block that runs exactly as often as a dominator between any two writes of the running
; charges is charged by that dominator: the dominator adds both costs and XORs both
; constants, and the block itself adds nothing. That holds when the dominator is
; post-dominated by the block, both have the same innermost loop, and no path from the
; dominator's start to the block's start has a call or comes back to the dominator.
; RUN: %pass -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128"
target triple = "x86_64-pc-linux-gnu"

; A diamond: the join (add 1) is charged by the fork (compare 1, branch 1), so the paths
; reach the join with 3 + 3 (small: mul 2, branch 1) and 3 + 2 (large: sub 1, branch 1),
; and the join only writes them out.
; CHECK-LABEL: define i64 @diamond(
; CHECK: join:
; CHECK-DAG: %[[SIGNATURE:vek.signature.[0-9]+]] = phi i64 [ {{-?[0-9]+}}, %small ], [ {{-?[0-9]+}}, %large ]
; CHECK-DAG: %[[FUEL:vek.fuel.[0-9]+]] = phi i64 [ 6, %small ], [ 5, %large ]
; CHECK-NOT: vek.fuel.charge
; CHECK-NOT: vek.signature.charge
; CHECK: %vek.fuel.flush = add i64 %{{[0-9]+}}, %[[FUEL]]
; CHECK: %vek.signature.flush = xor i64 %{{[0-9]+}}, %[[SIGNATURE]]
; CHECK: call void @__commit_tls()
define i64 @diamond(i64 %a) {
entry:
  %c = icmp ult i64 %a, 10
  br i1 %c, label %small, label %large
small:
  %m = mul i64 %a, %a
  br label %join
large:
  %s = sub i64 %a, 10
  br label %join
join:
  %r = phi i64 [ %m, %small ], [ %s, %large ]
  %t = add i64 %r, 1
  ret i64 %t
}

; A loop over a list: the latch (add 1, compare 1, branch 1) is charged by the header
; (and 1, compare 1, branch 1), which adds 6 per iteration; the rare block between them
; keeps its own charge of 1, and the latch only merges the two paths' values.
; CHECK-LABEL: define void @count_odd(
; CHECK: loop:
; CHECK: %[[CHARGE:vek.fuel.charge[0-9]*]] = add i64 %vek.fuel.{{[0-9]+}}, 6
; CHECK: rare:
; CHECK-NEXT: %[[RARE:vek.fuel.charge[0-9]*]] = add i64 %[[CHARGE]], 1
; CHECK: latch:
; CHECK-DAG: phi i64 [ %vek.signature.charge{{[0-9]*}}, %rare ], [ %vek.signature.charge{{[0-9]*}}, %loop ]
; CHECK-DAG: phi i64 [ %[[RARE]], %rare ], [ %[[CHARGE]], %loop ]
; CHECK-NOT: vek.fuel.charge
; CHECK-NOT: vek.signature.charge
; CHECK: br i1 %done, label %exit, label %loop
define void @count_odd(i64* %p, i64 %n, i64* %odd) {
entry:
  br label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %next, %latch ]
  %q = getelementptr inbounds i64, i64* %p, i64 %i
  %v = load i64, i64* %q
  %bit = and i64 %v, 1
  %c = icmp ne i64 %bit, 0
  br i1 %c, label %rare, label %latch
rare:
  store i64 %v, i64* %odd
  br label %latch
latch:
  %next = add i64 %i, 1
  %done = icmp eq i64 %next, %n
  br i1 %done, label %exit, label %loop
exit:
  ret void
}

; A call on one path to the join writes the charges out, so the join keeps its own
; charge (add 1) after the flush.
; CHECK-LABEL: define i64 @call_between(
; CHECK: join:
; CHECK-DAG: %[[AFTER:vek.fuel.[0-9]+]] = phi i64 [ 0, %small ], [ 2, %entry ]
; CHECK: add i64 %[[AFTER]], 1
; CHECK: call void @__commit_tls()
define i64 @call_between(i64 %a) {
entry:
  %c = icmp ult i64 %a, 10
  br i1 %c, label %small, label %join
small:
  call void @log(i64 %a)
  br label %join
join:
  %t = add i64 %a, 1
  ret i64 %t
}

; The header runs again through `again` without reaching `body`, so the header may run
; more often than `body`, which keeps its own charge (add 1, compare 1, branch 1) even
; though the header dominates it and it post-dominates the header.
; CHECK-LABEL: define void @second_latch(
; CHECK: head:
; CHECK: %[[HEAD:vek.fuel.charge[0-9]*]] = add i64 %vek.fuel.{{[0-9]+}}, 2
; CHECK: body:
; CHECK-NEXT: add i64 %[[HEAD]], 3
define void @second_latch(i64* %p, i64 %n) {
entry:
  br label %head
head:
  %i = phi i64 [ 0, %entry ], [ %i, %again ], [ %next, %body ]
  %v = load i64, i64* %p
  %c = icmp eq i64 %v, 0
  br i1 %c, label %again, label %body
again:
  store i64 1, i64* %p
  br label %head
body:
  %next = add i64 %i, 1
  %done = icmp eq i64 %next, %n
  br i1 %done, label %exit, label %head
exit:
  ret void
}

declare void @log(i64)
