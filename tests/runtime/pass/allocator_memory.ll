; Each call of a host allocator entry point gets the relaxed atomic memory sequence
; immediately before it, after the flush of the running charges:
;   allocation of s:      P = add(current, s); add(total, s); max(peak, P)
;   reallocation m -> n:  d = n - m; P = add(current, d); add(total, d > 0 ? d : 0);
;                         max(peak, P)
;   release of s:         add(current, -s)
; The error handler gets none.
; RUN: %pass -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128"
target triple = "x86_64-pc-linux-gnu"

; CHECK-LABEL: define i8* @allocate(
; CHECK: %size = add i64 %n, 16
; CHECK-NEXT: load i64, i64* @__thread_local_fuel_used
; CHECK-NEXT: %vek.fuel.flush = add i64 %{{[0-9]+}}, 1
; CHECK-NEXT: store i64 %vek.fuel.flush, i64* @__thread_local_fuel_used
; CHECK-NEXT: load i64, i64* @__thread_local_runtime_signature
; CHECK-NEXT: xor i64
; CHECK-NEXT: store i64 %vek.signature.flush, i64* @__thread_local_runtime_signature
; CHECK-NEXT: %[[BEFORE:[0-9]+]] = atomicrmw add i64* @__curr_memory_usage, i64 %size monotonic, align 8
; CHECK-NEXT: atomicrmw add i64* @__total_memory_usage, i64 %size monotonic, align 8
; CHECK-NEXT: atomicrmw max i64* @__max_memory_usage, i64 %[[BEFORE]] monotonic, align 8
; CHECK-NEXT: %p = call i8* @__host_alloc(i64 %size, i64 8)
define i8* @allocate(i64 %n) {
  %size = add i64 %n, 16
  %p = call i8* @__host_alloc(i64 %size, i64 8)
  ret i8* %p
}

; With nothing charged before the call there is no flush, only the memory sequence.
; CHECK-LABEL: define i8* @allocate_zeroed(
; CHECK-NEXT: %[[BEFORE:[0-9]+]] = atomicrmw add i64* @__curr_memory_usage, i64 %n monotonic, align 8
; CHECK-NEXT: atomicrmw add i64* @__total_memory_usage, i64 %n monotonic, align 8
; CHECK-NEXT: atomicrmw max i64* @__max_memory_usage, i64 %[[BEFORE]] monotonic, align 8
; CHECK-NEXT: %p = call i8* @__host_alloc_zeroed(i64 %n, i64 8)
define i8* @allocate_zeroed(i64 %n) {
  %p = call i8* @__host_alloc_zeroed(i64 %n, i64 8)
  ret i8* %p
}

; CHECK-LABEL: define i8* @reallocate(
; CHECK-NEXT: %vek.mem.diff = sub i64 %new, %old
; CHECK-NEXT: %[[BEFORE:[0-9]+]] = atomicrmw add i64* @__curr_memory_usage, i64 %vek.mem.diff monotonic, align 8
; CHECK-NEXT: %[[GROWS:[0-9]+]] = icmp sgt i64 %vek.mem.diff, 0
; CHECK-NEXT: %[[GROWTH:[0-9]+]] = select i1 %[[GROWS]], i64 %vek.mem.diff, i64 0
; CHECK-NEXT: atomicrmw add i64* @__total_memory_usage, i64 %[[GROWTH]] monotonic, align 8
; CHECK-NEXT: atomicrmw max i64* @__max_memory_usage, i64 %[[BEFORE]] monotonic, align 8
; CHECK-NEXT: %q = call i8* @__host_realloc(i8* %p, i64 %old, i64 8, i64 %new)
define i8* @reallocate(i8* %p, i64 %old, i64 %new) {
  %q = call i8* @__host_realloc(i8* %p, i64 %old, i64 8, i64 %new)
  ret i8* %q
}

; CHECK-LABEL: define void @release(
; CHECK-NEXT: %[[MINUS:[0-9]+]] = sub i64 0, %size
; CHECK-NEXT: atomicrmw add i64* @__curr_memory_usage, i64 %[[MINUS]] monotonic, align 8
; CHECK-NEXT: call void @__host_dealloc(i8* %p, i64 %size, i64 8)
; CHECK-NOT: atomicrmw
; CHECK: }
define void @release(i8* %p, i64 %size) {
  call void @__host_dealloc(i8* %p, i64 %size, i64 8)
  ret void
}

; CHECK-LABEL: define void @fail(
; CHECK-NOT: atomicrmw
; CHECK: call void @__host_alloc_error_handler(i64 %size, i64 8)
define void @fail(i64 %size) {
  call void @__host_alloc_error_handler(i64 %size, i64 8)
  unreachable
}

declare i8* @__host_alloc(i64, i64)
declare i8* @__host_alloc_zeroed(i64, i64)
declare i8* @__host_realloc(i8*, i64, i64, i64)
declare void @__host_dealloc(i8*, i64, i64)
declare void @__host_alloc_error_handler(i64, i64)
