; The 64-bit constants that the running signature's updates XOR come from a table of the
; function's own, writable so that nothing folds the loads back into immediates; a flush
; whose running signature is known keeps its immediate.
; RUN: %pass -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128"
target triple = "x86_64-pc-linux-gnu"

declare void @sink(i64)

; The flush before the call writes the entry's known signature as an immediate; the
; join's and the rare block's updates XOR a running signature that depends on the path
; with the table's two constants.
; CHECK: @vek.constants.pick = private unnamed_addr global [2 x i64] [i64 [[J:-?[0-9]+]], i64 [[M:-?[0-9]+]]], align 8
; CHECK-LABEL: define i64 @pick(
; CHECK: %vek.signature.flush = xor i64 %{{[0-9]+}}, {{-?[0-9]+}}
; CHECK-NEXT: store
; CHECK-NEXT: call void @sink(
; CHECK: join:
; CHECK: %[[CJ:vek.constant[0-9]*]] = load i64, i64* getelementptr inbounds ([2 x i64], [2 x i64]* @vek.constants.pick, i64 0, i64 0)
; CHECK-NEXT: %[[SJ:vek.signature.charge[0-9]*]] = xor i64 %vek.signature.0, %[[CJ]]
; CHECK: more:
; CHECK: %[[CM:vek.constant[0-9]*]] = load i64, i64* getelementptr inbounds ([2 x i64], [2 x i64]* @vek.constants.pick, i64 0, i64 1)
; CHECK-NEXT: xor i64 %[[SJ]], %[[CM]]
; CHECK-NOT: xor i64 %{{.*}}, [[J]]
; CHECK-NOT: xor i64 %{{.*}}, [[M]]
; CHECK: call void @__commit_tls()
define i64 @pick(i1 %c, i64 %a) {
entry:
  call void @sink(i64 %a)
  br i1 %c, label %left, label %right
left:
  %l = mul i64 %a, 3
  br label %join
right:
  %r = add i64 %a, 7
  %r2 = mul i64 %r, 5
  br label %join
join:
  %v = phi i64 [ %l, %left ], [ %r2, %right ]
  %big = icmp ugt i64 %v, 100
  br i1 %big, label %more, label %done
more:
  %m = sub i64 %v, 100
  br label %done
done:
  %w = phi i64 [ %v, %join ], [ %m, %more ]
  ret i64 %w
}
