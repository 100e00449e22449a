; A module that carries the vek.accounting marker was already instrumented and is left as
; it is: running the pass again adds no second charge, flush or __commit_tls.
; RUN: %pass -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128"
target triple = "x86_64-pc-linux-gnu"

; CHECK-LABEL: define i64 @plain(
; CHECK-NEXT: %r = mul i64 %a, %a
; CHECK-NEXT: ret i64 %r
; CHECK-NEXT: }
; CHECK-NOT: @__thread_local_fuel_used
; CHECK-NOT: @__commit_tls
; CHECK: attributes #0 = { readnone }
define i64 @plain(i64 %a) readnone {
  %r = mul i64 %a, %a
  ret i64 %r
}

!vek.accounting = !{}
