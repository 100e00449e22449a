; Attributes that claim no memory effects, no synchronisation or a guaranteed return are
; removed from instrumented functions, from every declaration and from every call site
; that is not an intrinsic: the instrumented code writes thread-local storage and may end
; the process. Intrinsics keep theirs, and other attributes stay.
; RUN: %pass -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128"
target triple = "x86_64-pc-linux-gnu"

; CHECK-LABEL: define i64 @claims_no_memory(
; CHECK-SAME: i64 %a) [[NOUNWIND:#[0-9]+]] {
; CHECK: call i64 @external_pure(i64 %r) [[NOUNWIND]]{{$}}
; CHECK: call i64 @llvm.umax.i64(i64 %s, i64 1) [[INTRINSIC_CALL:#[0-9]+]]
define i64 @claims_no_memory(i64 %a) #0 {
  %r = add i64 %a, 1
  %s = call i64 @external_pure(i64 %r) #6
  %t = call i64 @llvm.umax.i64(i64 %s, i64 1) #6
  ret i64 %t
}

; CHECK-LABEL: define i64 @reads_its_argument(i64* %p) {
define i64 @reads_its_argument(i64* %p) #1 {
  %v = load i64, i64* %p
  ret i64 %v
}

; CHECK-LABEL: define void @writes_its_argument(i64* %p) {
define void @writes_its_argument(i64* %p) #2 {
  store i64 0, i64* %p
  ret void
}

; CHECK-LABEL: define void @touches_hidden_memory() {
; CHECK: call void @external_hidden(){{$}}
define void @touches_hidden_memory() #3 {
  call void @external_hidden() #3
  ret void
}

; Other function attributes, and parameter attributes, are left as they are.
; CHECK-LABEL: define i64 @keeps_other_attributes(
; CHECK-SAME: i64* nocapture readonly %p) [[OTHERS:#[0-9]+]] {
define i64 @keeps_other_attributes(i64* nocapture readonly %p) #4 {
  %v = load i64, i64* %p
  ret i64 %v
}

; CHECK-DAG: declare i64 @external_pure(i64){{$}}
; CHECK-DAG: declare void @external_hidden(){{$}}
; CHECK-DAG: declare i64 @llvm.umax.i64(i64, i64) [[INTRINSIC:#[0-9]+]]
; CHECK-DAG: declare hidden void @__commit_tls() [[NOUNWIND]]
declare i64 @external_pure(i64) #5
declare void @external_hidden() #3
declare i64 @llvm.umax.i64(i64, i64)

; CHECK-DAG: attributes [[NOUNWIND]] = { nounwind }
; CHECK-DAG: attributes [[OTHERS]] = { noinline nounwind optsize }
; CHECK-DAG: attributes [[INTRINSIC]] = { nofree nosync nounwind readnone speculatable willreturn }
; CHECK-DAG: attributes [[INTRINSIC_CALL]] = { nofree nosync nounwind readnone willreturn }
attributes #0 = { nounwind readnone willreturn nosync nofree speculatable }
attributes #1 = { readonly argmemonly }
attributes #2 = { writeonly inaccessiblemem_or_argmemonly }
attributes #3 = { inaccessiblememonly }
attributes #4 = { noinline nounwind optsize readonly willreturn }
attributes #5 = { readnone }
attributes #6 = { nounwind readnone willreturn nosync nofree }
