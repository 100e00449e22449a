; Innermost loops without calls fold their charges: the blocks that run on every trip
; (the spine) are charged once by the header, each exit takes back what the last trip did
; not run, and when nothing else in the loop adds fuel, or the spine's cost is odd, the
; signature leaves the loop: its entry and exits XOR the spine's constant by the parity
; of the running fuel. loop_fold_agreement runs these functions built with and without
; the folds and compares every counter.
; RUN: %pass -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128"
target triple = "x86_64-pc-linux-gnu"

; Header (compare, branch: 2) and latch (add, compare, branch: 3) are both on the spine:
; the header adds 5 and nothing in the loop touches the signature. Leaving from the header
; takes back the latch's 3 and its constant; both exits XOR by bit 0 of the fuel.
; CHECK-LABEL: define i64 @first_zero(
; CHECK: loop:
; CHECK-NEXT: %[[FUEL:vek.fuel.[0-9]+]] = phi i64
; CHECK-NOT: phi i64 {{.*}}vek.signature
; CHECK: %[[CHARGE:vek.fuel.charge[0-9]*]] = add i64 %[[FUEL]], 5
; CHECK-NOT: vek.signature
; CHECK: br i1 %done, label %found.vek.exit{{[0-9]*}}, label %loop
; CHECK: found.vek.exit:
; CHECK-NEXT: and i64 %[[CHARGE]], 1
; CHECK: select
; CHECK: %vek.fuel.back = sub i64 %[[CHARGE]], 3
; CHECK: found.vek.exit{{[0-9]+}}:
; CHECK-NEXT: and i64 %[[CHARGE]], 1
; CHECK-NEXT: icmp
; CHECK-NEXT: select i1 %{{[0-9]+}}, i64 {{-?[0-9]+}}, i64 0
; CHECK-NEXT: load i64, {{.*}}@vek.constants.first_zero
; CHECK-NEXT: xor
; CHECK-NEXT: br label %found
; CHECK: call void @__commit_tls()
define i64 @first_zero(i64* %p, i64 %n) {
entry:
  br label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %next, %latch ]
  %q = getelementptr inbounds i64, i64* %p, i64 %i
  %v = load i64, i64* %q
  %zero = icmp eq i64 %v, 0
  br i1 %zero, label %found, label %latch
latch:
  %next = add i64 %i, 1
  %done = icmp eq i64 %next, %n
  br i1 %done, label %found, label %loop
found:
  %r = phi i64 [ %i, %loop ], [ %n, %latch ]
  ret i64 %r
}

; A spine of cost 6 = 2 * 3: bit 1 of the fuel flips at every trip, so the exits test it.
; CHECK-LABEL: define i64 @sum_to_zero(
; CHECK: add i64 %vek.fuel.{{[0-9]+}}, 6
; CHECK-NOT: xor i64 %vek.signature
; CHECK: found.vek.exit:
; CHECK-NEXT: lshr i64 %vek.fuel.charge{{[0-9]*}}, 1
define i64 @sum_to_zero(i64* %p, i64 %n) {
entry:
  br label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %next, %latch ]
  %s = phi i64 [ 0, %entry ], [ %t, %latch ]
  %q = getelementptr inbounds i64, i64* %p, i64 %i
  %v = load i64, i64* %q
  %zero = icmp eq i64 %v, 0
  br i1 %zero, label %found, label %latch
latch:
  %t = add i64 %s, %v
  %next = add i64 %i, 1
  %done = icmp eq i64 %next, %n
  br i1 %done, label %found, label %loop
found:
  %r = phi i64 [ %s, %loop ], [ %t, %latch ]
  ret i64 %r
}

; A rare block off the spine: the spine's cost (5) is odd, so the signature still leaves
; the spine; the rare block (cost 3, odd) flips bit 0 too and XORs the spine's constant
; along with its own.
; CHECK-LABEL: define i64 @count_zeros(
; CHECK: loop:
; CHECK: add i64 %vek.fuel.{{[0-9]+}}, 5
; CHECK-NOT: xor
; CHECK: br i1 %zero, label %rare, label %latch
; CHECK: rare:
; CHECK-NEXT: add i64 %vek.fuel.charge{{[0-9]*}}, 3
; CHECK-NEXT: load i64, {{.*}}@vek.constants.count_zeros
; CHECK-NEXT: xor i64 %vek.signature.{{[0-9]+}}
; CHECK: exit.vek.exit:
; CHECK-NEXT: and i64 %vek.fuel.{{[0-9]+}}, 1
define i64 @count_zeros(i64* %p, i64 %n) {
entry:
  br label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %next, %latch ]
  %c = phi i64 [ 0, %entry ], [ %c2, %latch ]
  %q = getelementptr inbounds i64, i64* %p, i64 %i
  %v = load i64, i64* %q
  %zero = icmp eq i64 %v, 0
  br i1 %zero, label %rare, label %latch
rare:
  %c1 = add i64 %c, 1
  %c3 = add i64 %c1, %i
  br label %latch
latch:
  %c2 = phi i64 [ %c3, %rare ], [ %c, %loop ]
  %next = add i64 %i, 1
  %done = icmp eq i64 %next, %n
  br i1 %done, label %exit, label %loop
exit:
  ret i64 %c2
}

; An even spine (header 2, body 2, latch 4) beside a rare block: the rare block's fuel
; would hide the spine's parity, so the header keeps the signature update, but it charges
; body and latch as well (they do not post-dominate it: the loop may leave from the
; header), and leaving from the header takes both back.
; CHECK-LABEL: define i64 @count_until_negative(
; CHECK: loop:
; CHECK: add i64 %vek.fuel.{{[0-9]+}}, 8
; CHECK-NEXT: load i64, {{.*}}@vek.constants.count_until_negative
; CHECK-NEXT: xor i64 %vek.signature.{{[0-9]+}}
; CHECK: body:
; CHECK-NOT: = add i64 %vek.fuel
; CHECK: rare:
; CHECK-NEXT: add i64 %vek.fuel.charge{{[0-9]*}}, 2
; CHECK: latch:
; CHECK-NOT: = add i64 %vek.fuel
; CHECK: br i1 %done
; CHECK: exit.vek.exit:
; CHECK-NEXT: sub i64 %vek.fuel.charge{{[0-9]*}}, 6
define i64 @count_until_negative(i64* %p, i64 %n) {
entry:
  br label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %next, %latch ]
  %c = phi i64 [ 0, %entry ], [ %c2, %latch ]
  %q = getelementptr inbounds i64, i64* %p, i64 %i
  %v = load i64, i64* %q
  %negative = icmp slt i64 %v, 0
  br i1 %negative, label %exit, label %body
body:
  %zero = icmp eq i64 %v, 0
  br i1 %zero, label %rare, label %latch
rare:
  %c1 = add i64 %c, 1
  br label %latch
latch:
  %c2 = phi i64 [ %c1, %rare ], [ %c, %body ]
  %k = add i64 %i, 7
  store i64 %k, i64* %q
  %next = add i64 %i, 1
  %done = icmp eq i64 %next, %n
  br i1 %done, label %exit, label %loop
exit:
  %r = phi i64 [ %c, %loop ], [ %c2, %latch ]
  ret i64 %r
}

; The first loop leaves straight into the second loop's header: its exit's block comes
; first, then the second loop's entry, so the entry sees the fuel its first trip starts
; from.
; CHECK-LABEL: define i64 @two_scans(
; CHECK: second.vek.exit:
; CHECK: second.vek.entry:
define i64 @two_scans(i64* %p, i64 %n) {
entry:
  br label %first
first:
  %i = phi i64 [ 0, %entry ], [ %i1, %first ]
  %q = getelementptr inbounds i64, i64* %p, i64 %i
  %v = load i64, i64* %q
  %i1 = add i64 %i, 1
  %more = icmp ult i64 %i1, %n
  %positive = icmp sgt i64 %v, 0
  %go = and i1 %more, %positive
  br i1 %go, label %first, label %second
second:
  %j = phi i64 [ %i, %first ], [ %j1, %second ]
  %s = phi i64 [ 0, %first ], [ %s1, %second ]
  %r = getelementptr inbounds i64, i64* %p, i64 %j
  %w = load i64, i64* %r
  %s1 = add i64 %s, %w
  %j1 = add i64 %j, 1
  %again = icmp ult i64 %j1, %n
  br i1 %again, label %second, label %exit
exit:
  ret i64 %s1
}

; An inner loop inside an outer one: the inner loop folds, the outer loop (not innermost)
; keeps its charges.
; CHECK-LABEL: define i64 @triangle(
; CHECK: inner.vek.entry:
; CHECK: latch.vek.exit:
define i64 @triangle(i64 %n) {
entry:
  br label %outer
outer:
  %i = phi i64 [ 0, %entry ], [ %i1, %latch ]
  %s = phi i64 [ 0, %entry ], [ %t1, %latch ]
  br label %inner
inner:
  %j = phi i64 [ 0, %outer ], [ %j1, %inner ]
  %t = phi i64 [ %s, %outer ], [ %t1, %inner ]
  %t1 = add i64 %t, %j
  %j1 = add i64 %j, 1
  %more = icmp ule i64 %j1, %i
  br i1 %more, label %inner, label %latch
latch:
  %i1 = add i64 %i, 1
  %done = icmp eq i64 %i1, %n
  br i1 %done, label %exit, label %outer
exit:
  ret i64 %t1
}

; A switch that leaves by two cases to one block and by a third to another: one block
; per exit edge pair, and the header's charge covers the latch.
; CHECK-LABEL: define i64 @classify(
; CHECK: switch i64 %v, label %latch
; CHECK: small.vek.exit:
; CHECK: large.vek.exit:
define i64 @classify(i64* %p, i64 %n) {
entry:
  br label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %next, %latch ]
  %q = getelementptr inbounds i64, i64* %p, i64 %i
  %v = load i64, i64* %q
  switch i64 %v, label %latch [
    i64 1, label %small
    i64 2, label %small
    i64 9, label %large
  ]
latch:
  %next = add i64 %i, 1
  %done = icmp eq i64 %next, %n
  br i1 %done, label %none, label %loop
small:
  %a = add i64 %i, 100
  ret i64 %a
large:
  %b = add i64 %i, 900
  ret i64 %b
none:
  ret i64 0
}

; A loop that calls out writes its charges before each call and is left as it is.
; CHECK-LABEL: define void @visit_all(
; CHECK: loop:
; CHECK: xor i64 %vek.signature.{{[0-9]+}}
; CHECK: call void @visit(
; CHECK-NOT: vek.exit
; CHECK: ret void
declare void @visit(i64)

define void @visit_all(i64 %n) {
entry:
  br label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %next, %loop ]
  call void @visit(i64 %i)
  %next = add i64 %i, 1
  %done = icmp eq i64 %next, %n
  br i1 %done, label %exit, label %loop
exit:
  ret void
}
