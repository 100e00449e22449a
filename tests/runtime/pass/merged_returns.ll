; All normal returns of a function are merged into one block, which writes the running
; charges once, calls __commit_tls and returns the merged result. A function without a
; normal return gets no flush and no __commit_tls.
; RUN: %pass -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128"
target triple = "x86_64-pc-linux-gnu"

; The paths cost 2 (entry), 6 (entry, nonzero, small) and 4 (entry, nonzero).
; CHECK-LABEL: define i64 @three_returns(
; CHECK-NOT: @__thread_local_fuel_used
; CHECK-NOT: {{^ +ret }}
; CHECK: zero:
; CHECK-NEXT: br label %vek.return
; CHECK: small:
; CHECK-NEXT: %m = mul i64 %a, %a
; CHECK-NEXT: br label %vek.return
; CHECK: large:
; CHECK-NEXT: br label %vek.return
; CHECK: vek.return:
; CHECK-DAG: %[[FUEL:vek.fuel.[0-9]+]] = phi i64 [ 2, %zero ], [ 6, %small ], [ 4, %large ]
; CHECK-DAG: %vek.result = phi i64 [ 1, %zero ], [ %m, %small ], [ %a, %large ]
; CHECK: %[[USED:[0-9]+]] = load i64, i64* @__thread_local_fuel_used
; CHECK-NEXT: %vek.fuel.flush = add i64 %[[USED]], %[[FUEL]]
; CHECK-NEXT: store i64 %vek.fuel.flush, i64* @__thread_local_fuel_used
; CHECK-NEXT: load i64, i64* @__thread_local_runtime_signature
; CHECK-NEXT: %vek.signature.flush = xor i64
; CHECK-NEXT: store i64 %vek.signature.flush, i64* @__thread_local_runtime_signature
; CHECK-NEXT: call void @__commit_tls()
; CHECK-NEXT: ret i64 %vek.result
; CHECK-NEXT: }
define i64 @three_returns(i64 %a) {
entry:
  %c = icmp eq i64 %a, 0
  br i1 %c, label %zero, label %nonzero
zero:
  ret i64 1
nonzero:
  %d = icmp ult i64 %a, 10
  br i1 %d, label %small, label %large
small:
  %m = mul i64 %a, %a
  ret i64 %m
large:
  ret i64 %a
}

; A function without a result merges its returns without a result.
; CHECK-LABEL: define void @two_void_returns(
; CHECK-NOT: @__thread_local_fuel_used
; CHECK-NOT: {{^ +ret }}
; CHECK: vek.return:
; CHECK-NOT: vek.result
; CHECK: store i64 %vek.fuel.flush, i64* @__thread_local_fuel_used
; CHECK-NOT: @__thread_local_fuel_used
; CHECK: call void @__commit_tls()
; CHECK-NEXT: ret void
; CHECK-NEXT: }
define void @two_void_returns(i1 %c, i64* %p) {
entry:
  br i1 %c, label %write, label %skip
write:
  store i64 1, i64* %p
  ret void
skip:
  ret void
}

; A single return is kept where it is.
; CHECK-LABEL: define i64 @one_return(
; CHECK-NOT: vek.return
; CHECK: %vek.fuel.flush = add i64 %{{[0-9]+}}, 2
; CHECK: call void @__commit_tls()
; CHECK-NEXT: ret i64 %r
; CHECK-NEXT: }
define i64 @one_return(i64 %a) {
  %r = mul i64 %a, 3
  ret i64 %r
}

; A loop that never returns: nothing is flushed and __commit_tls is never called.
; CHECK-LABEL: define void @never_returns(
; CHECK-NOT: @__thread_local_fuel_used
; CHECK-NOT: @__commit_tls
; CHECK: }
define void @never_returns(i64* %p) {
entry:
  br label %loop
loop:
  %v = load i64, i64* %p
  %w = add i64 %v, 1
  store i64 %w, i64* %p
  br label %loop
}
