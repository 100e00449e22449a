; The functions named by the constructor and destructor tables, and the compiler's
; static-initialisation helpers, are left exactly as they are (attributes included):
; loading the library must not change a counter. So are __commit_tls and __check_fuel.
; An ordinary function next to them is instrumented.
; RUN: %pass -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128"
target triple = "x86_64-pc-linux-gnu"

@llvm.global_ctors = appending global [2 x { i32, void ()*, i8* }] [{ i32, void ()*, i8* } { i32 65535, void ()* @setup, i8* null }, { i32, void ()*, i8* } { i32 65535, void ()* @_GLOBAL__sub_I_unit.cpp, i8* null }]
@llvm.global_dtors = appending global [1 x { i32, void ()*, i8* }] [{ i32, void ()*, i8* } { i32 65535, void ()* @teardown, i8* null }]
@counter = internal global i64 0

; CHECK-LABEL: define internal void @setup(
; CHECK-SAME: [[SETUP:#[0-9]+]] {
; CHECK-NEXT: %v = load i64, i64* @counter
; CHECK-NEXT: %w = mul i64 %v, 3
; CHECK-NEXT: store i64 %w, i64* @counter
; CHECK-NEXT: call void @register(i64 %w) [[SETUP]]
; CHECK-NEXT: ret void
; CHECK-NEXT: }
define internal void @setup() #0 {
  %v = load i64, i64* @counter
  %w = mul i64 %v, 3
  store i64 %w, i64* @counter
  call void @register(i64 %w) #0
  ret void
}

; CHECK-LABEL: define internal void @teardown(
; CHECK-NEXT: call void @register(i64 0)
; CHECK-NEXT: ret void
; CHECK-NEXT: }
define internal void @teardown() {
  call void @register(i64 0)
  ret void
}

; CHECK-LABEL: define internal void @__cxx_global_var_init(
; CHECK-NEXT: %v = add i64 1, 2
; CHECK-NEXT: store i64 %v, i64* @counter
; CHECK-NEXT: ret void
; CHECK-NEXT: }
define internal void @__cxx_global_var_init() {
  %v = add i64 1, 2
  store i64 %v, i64* @counter
  ret void
}

; CHECK-LABEL: define internal void @_GLOBAL__sub_I_unit.cpp(
; CHECK-NEXT: call void @__cxx_global_var_init()
; CHECK-NEXT: ret void
; CHECK-NEXT: }
define internal void @_GLOBAL__sub_I_unit.cpp() {
  call void @__cxx_global_var_init()
  ret void
}

; CHECK-LABEL: define void @__check_fuel(
; CHECK-NEXT: %v = load i64, i64* @counter
; CHECK-NEXT: %c = icmp eq i64 %v, 0
; CHECK-NEXT: br i1 %c, label %out, label %fine
; CHECK-NOT: @__thread_local
; CHECK: }
define void @__check_fuel() {
  %v = load i64, i64* @counter
  %c = icmp eq i64 %v, 0
  br i1 %c, label %out, label %fine
out:
  call void @register(i64 %v)
  ret void
fine:
  ret void
}

; CHECK-LABEL: define void @__commit_tls(
; CHECK-NEXT: %v = load i64, i64* @counter
; CHECK-NEXT: %w = add i64 %v, 1
; CHECK-NEXT: store i64 %w, i64* @counter
; CHECK-NEXT: call void @__check_fuel()
; CHECK-NEXT: ret void
; CHECK-NEXT: }
define void @__commit_tls() {
  %v = load i64, i64* @counter
  %w = add i64 %v, 1
  store i64 %w, i64* @counter
  call void @__check_fuel()
  ret void
}

; CHECK-LABEL: define void @ordinary(
; CHECK-NEXT: %v = load i64, i64* @counter
; CHECK-NEXT: %w = mul i64 %v, 3
; CHECK-NEXT: store i64 %w, i64* @counter
; CHECK-NEXT: load i64, i64* @__thread_local_fuel_used
; CHECK-NEXT: %vek.fuel.flush = add i64 %{{[0-9]+}}, 7
; CHECK: call void @register(i64 %w) [[ORDINARY_CALL:#[0-9]+]]{{$}}
; CHECK-NEXT: call void @__commit_tls()
define void @ordinary() {
  %v = load i64, i64* @counter
  %w = mul i64 %v, 3
  store i64 %w, i64* @counter
  call void @register(i64 %w) #0
  ret void
}

declare void @register(i64)

; CHECK-DAG: attributes [[SETUP]] = { nounwind willreturn }
; CHECK-DAG: attributes [[ORDINARY_CALL]] = { nounwind }
attributes #0 = { nounwind willreturn }
