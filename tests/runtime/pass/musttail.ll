; A musttail call must stay right before its return, so its return gets no flush and no
; __commit_tls: the caller's charges are flushed before the call, and the callee flushes
; its own. A normal return in the same function is flushed as usual.
; RUN: %pass -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128"
target triple = "x86_64-pc-linux-gnu"

; CHECK-LABEL: define i64 @forward(
; CHECK-NEXT: %b = add i64 %a, 1
; CHECK-NEXT: load i64, i64* @__thread_local_fuel_used
; CHECK-NEXT: %vek.fuel.flush = add i64 %{{[0-9]+}}, 6
; CHECK-NEXT: store i64 %vek.fuel.flush, i64* @__thread_local_fuel_used
; CHECK-NEXT: load i64, i64* @__thread_local_runtime_signature
; CHECK-NEXT: xor i64
; CHECK-NEXT: store i64 %vek.signature.flush, i64* @__thread_local_runtime_signature
; CHECK-NEXT: %r = musttail call i64 @target(i64 %b)
; CHECK-NEXT: ret i64 %r
; CHECK-NEXT: }
define i64 @forward(i64 %a) {
  %b = add i64 %a, 1
  %r = musttail call i64 @target(i64 %b)
  ret i64 %r
}

; The musttail return is not merged with the normal one.
; CHECK-LABEL: define i64 @either(
; CHECK-NOT: vek.return
; CHECK: tail:
; CHECK: store i64 %vek.signature.flush{{[0-9]*}}, i64* @__thread_local_runtime_signature
; CHECK-NEXT: %r = musttail call i64 @either_target(i1 %c, i64 %a)
; CHECK-NEXT: ret i64 %r
; CHECK: normal:
; CHECK-NEXT: %s = add i64 %a, 2
; CHECK-NEXT: load i64, i64* @__thread_local_fuel_used
; CHECK: call void @__commit_tls()
; CHECK-NEXT: ret i64 %s
; CHECK-NOT: vek.return
; CHECK: }
define i64 @either(i1 %c, i64 %a) {
entry:
  br i1 %c, label %tail, label %normal
tail:
  %r = musttail call i64 @either_target(i1 %c, i64 %a)
  ret i64 %r
normal:
  %s = add i64 %a, 2
  ret i64 %s
}

declare i64 @target(i64)
declare i64 @either_target(i1, i64)
