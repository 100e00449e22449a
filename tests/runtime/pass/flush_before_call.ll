; The running charges are written into the thread-local counters immediately before each
; call and invoke that leaves the function's own code and before each `resume`; the
; charges then start again from 0.
; RUN: %pass -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128"
target triple = "x86_64-pc-linux-gnu"

; The entry block costs 6 (call 4 + 1 word, branch 1); `next` costs 8 (mul 2, call 4 + 2
; words), all of it flushed before the second call, so the return has nothing left.
; CHECK-LABEL: define void @two_calls(
; CHECK-NEXT: %[[USED:[0-9]+]] = load i64, i64* @__thread_local_fuel_used
; CHECK-NEXT: %vek.fuel.flush = add i64 %[[USED]], 6
; CHECK-NEXT: store i64 %vek.fuel.flush, i64* @__thread_local_fuel_used
; CHECK-NEXT: %[[PENDING:[0-9]+]] = load i64, i64* @__thread_local_runtime_signature
; CHECK-NEXT: %vek.signature.flush = xor i64 %[[PENDING]], {{-?[0-9]+}}
; CHECK-NEXT: store i64 %vek.signature.flush, i64* @__thread_local_runtime_signature
; CHECK-NEXT: call void @one(i64 %a)
; CHECK-NEXT: br label %next
; CHECK: next:
; CHECK-NEXT: %b = mul i64 %a, %a
; CHECK-NEXT: load i64, i64* @__thread_local_fuel_used
; CHECK-NEXT: %vek.fuel.flush{{[0-9]+}} = add i64 %{{[0-9]+}}, 8
; CHECK-NEXT: store i64 %vek.fuel.flush{{[0-9]+}}, i64* @__thread_local_fuel_used
; CHECK-NEXT: load i64, i64* @__thread_local_runtime_signature
; CHECK-NEXT: xor i64
; CHECK-NEXT: store i64 %vek.signature.flush{{[0-9]+}}, i64* @__thread_local_runtime_signature
; CHECK-NEXT: call void @two(i64 %a, i64 %b)
; CHECK-NEXT: call void @__commit_tls()
; CHECK-NEXT: ret void
define void @two_calls(i64 %a) {
  call void @one(i64 %a)
  br label %next
next:
  %b = mul i64 %a, %a
  call void @two(i64 %a, i64 %b)
  ret void
}

; Two calls in one block: the block's whole cost is charged at its start, so the first
; call's flush carries it (1 + 5 + 5) and the second has nothing to write.
; CHECK-LABEL: define void @calls_in_one_block(
; CHECK: %vek.fuel.flush = add i64 %{{[0-9]+}}, 11
; CHECK: call void @one(i64 %x)
; CHECK-NEXT: call void @one(i64 %a)
; CHECK-NEXT: call void @__commit_tls()
define void @calls_in_one_block(i64 %a) {
  %x = add i64 %a, 1
  call void @one(i64 %x)
  call void @one(i64 %a)
  ret void
}

; A call through a function address is flushed before like any other.
; CHECK-LABEL: define void @indirect(
; CHECK: store i64 %vek.signature.flush, i64* @__thread_local_runtime_signature
; CHECK-NEXT: call void %f(i64 %a)
define void @indirect(void (i64)* %f, i64 %a) {
  call void %f(i64 %a)
  ret void
}

; An invoke is flushed before; the cleanup's charge is flushed before its `resume`, and
; the unwinding path does not reach the merged return.
; CHECK-LABEL: define void @invoke_and_resume(
; CHECK: %vek.fuel.flush = add i64 %{{[0-9]+}}, 1
; CHECK: store i64 %vek.signature.flush, i64* @__thread_local_runtime_signature
; CHECK-NEXT: invoke void @one(i64 %x)
; CHECK: done:
; CHECK-NEXT: call void @__commit_tls()
; CHECK-NEXT: ret void
; CHECK: cleanup:
; CHECK-NEXT: %lp = landingpad
; CHECK-NEXT: cleanup
; CHECK-NEXT: %y = mul i64 %a, %a
; CHECK-NEXT: load i64, i64* @__thread_local_fuel_used
; CHECK-NEXT: %vek.fuel.flush{{[0-9]+}} = add i64 %{{[0-9]+}}, 2
; CHECK-NEXT: store i64 %vek.fuel.flush{{[0-9]+}}, i64* @__thread_local_fuel_used
; CHECK-NEXT: load i64, i64* @__thread_local_runtime_signature
; CHECK-NEXT: xor i64
; CHECK-NEXT: store i64 %vek.signature.flush{{[0-9]+}}, i64* @__thread_local_runtime_signature
; CHECK-NEXT: resume { i8*, i32 } %lp
; CHECK-NOT: @__commit_tls
; CHECK: }
define void @invoke_and_resume(i64 %a) personality i32 (...)* @personality {
entry:
  %x = add i64 %a, 1
  invoke void @one(i64 %x)
          to label %done unwind label %cleanup
done:
  ret void
cleanup:
  %lp = landingpad { i8*, i32 } cleanup
  %y = mul i64 %a, %a
  resume { i8*, i32 } %lp
}

; Intrinsics and inline assembly stay inside the function's own code: no flush before
; them, only the one before the return.
; CHECK-LABEL: define i64 @no_flush_before_intrinsics(
; CHECK-NOT: @__thread_local_fuel_used
; CHECK: call void asm sideeffect "", ""()
; CHECK-NEXT: %r = add i64 %m, 1
; CHECK-NEXT: load i64, i64* @__thread_local_fuel_used
; CHECK-NEXT: %vek.fuel.flush = add i64 %{{[0-9]+}}, 6
; CHECK: call void @__commit_tls()
define i64 @no_flush_before_intrinsics(i8* %d, i8* %s, i64 %a) {
  %m = call i64 @llvm.umax.i64(i64 %a, i64 1)
  call void @llvm.memcpy.p0i8.p0i8.i64(i8* %d, i8* %s, i64 %m, i1 false)
  call void @llvm.donothing()
  call void asm sideeffect "", ""()
  %r = add i64 %m, 1
  ret i64 %r
}

declare i32 @personality(...)
declare void @one(i64)
declare void @two(i64, i64)
declare i64 @llvm.umax.i64(i64, i64)
declare void @llvm.memcpy.p0i8.p0i8.i64(i8*, i8*, i64, i1)
declare void @llvm.donothing()
