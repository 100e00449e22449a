; Each row of the weight table in weights.cpp: every function holds the operation of one
; row (with what makes its charge visible), and its flush adds exactly the row's cost.
; RUN: %pass -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128"
target triple = "x86_64-pc-linux-gnu"

%three_words = type { i64, i64, i64 }

; call of a named function, no unwind destination: 4 + argument words
; CHECK-LABEL: define {{.*}}@named_call_two_words(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 6{{$}}
define void @named_call_two_words(i64 %a) {
  call void @callee(i64 %a, i64 %a)
  ret void
}

; CHECK-LABEL: define {{.*}}@named_call_wide_argument(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 7{{$}}
define void @named_call_wide_argument(i128 %w, i64 %a) {
  call void @callee_wide(i128 %w, i64 %a)
  ret void
}

; CHECK-LABEL: define {{.*}}@named_call_byval_aggregate(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 7{{$}}
define void @named_call_byval_aggregate(%three_words* %p) {
  call void @callee_byval(%three_words* byval(%three_words) %p)
  ret void
}

; CHECK-LABEL: define {{.*}}@named_call_hidden_result(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 6{{$}}
define void @named_call_hidden_result(%three_words* %out, i64 %a) {
  call void @callee_sret(%three_words* sret(%three_words) %out, i64 %a)
  ret void
}

; CHECK-LABEL: define {{.*}}@named_call_no_arguments(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 4{{$}}
define void @named_call_no_arguments() {
  call void @callee_none()
  ret void
}

; call through a function address, no unwind destination: 6 + argument words
; CHECK-LABEL: define {{.*}}@indirect_call(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 7{{$}}
define void @indirect_call(void (i64)* %f, i64 %a) {
  call void %f(i64 %a)
  ret void
}

; any call or invoke with an unwind destination: 0 (the add makes the flush visible)
; CHECK-LABEL: define {{.*}}@invoke(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define void @invoke(i64 %a) personality i32 (...)* @personality {
  %x = add i64 %a, 1
  invoke void @callee(i64 %x, i64 %x)
          to label %done unwind label %lpad
done:
  ret void
lpad:
  %lp = landingpad { i8*, i32 } cleanup
  resume { i8*, i32 } %lp
}

; call of a host allocator entry point: 0
; CHECK-LABEL: define {{.*}}@allocator_call(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i8* @allocator_call(i64 %n) {
  %size = add i64 %n, 8
  %p = call i8* @__host_alloc(i64 %size, i64 8)
  ret i8* %p
}

; CHECK-LABEL: define {{.*}}@allocator_error_handler_call(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define void @allocator_error_handler_call(i64 %n) {
  %size = add i64 %n, 8
  call void @__host_alloc_error_handler(i64 %size, i64 8)
  ret void
}

; branch, conditional branch, switch, indirect branch: 1 (the target blocks cost 0)
; CHECK-LABEL: define {{.*}}@branch(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define void @branch() {
  br label %next
next:
  ret void
}

; CHECK-LABEL: define {{.*}}@conditional_branch(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define void @conditional_branch(i1 %c) {
  br i1 %c, label %yes, label %no
yes:
  ret void
no:
  ret void
}

; CHECK-LABEL: define {{.*}}@switch(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define void @switch(i64 %a) {
  switch i64 %a, label %other [ i64 0, label %zero
                                i64 1, label %one ]
zero:
  ret void
one:
  ret void
other:
  ret void
}

; CHECK-LABEL: define {{.*}}@indirect_branch(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define void @indirect_branch(i8* %target) {
  indirectbr i8* %target, [label %first, label %second]
first:
  ret void
second:
  ret void
}

; integer add, sub, compare; select: 1
; CHECK-LABEL: define {{.*}}@integer_add(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64 @integer_add(i64 %a, i64 %b) {
  %r = add i64 %a, %b
  ret i64 %r
}

; CHECK-LABEL: define {{.*}}@integer_sub(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64 @integer_sub(i64 %a, i64 %b) {
  %r = sub i64 %a, %b
  ret i64 %r
}

; CHECK-LABEL: define {{.*}}@integer_compare(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i1 @integer_compare(i64 %a, i64 %b) {
  %r = icmp ult i64 %a, %b
  ret i1 %r
}

; CHECK-LABEL: define {{.*}}@select(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64 @select(i1 %c, i64 %a, i64 %b) {
  %r = select i1 %c, i64 %a, i64 %b
  ret i64 %r
}

; return, unreachable, resume: 0 (the add, or the call before unreachable, makes the flush visible)
; CHECK-LABEL: define {{.*}}@return(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64 @return(i64 %a) {
  %r = add i64 %a, 1
  ret i64 %r
}

; CHECK-LABEL: define {{.*}}@unreachable(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 5{{$}}
define void @unreachable(i64 %a) {
  call void @callee_noreturn(i64 %a)
  unreachable
}

; CHECK-LABEL: define {{.*}}@resume(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define void @resume(i64 %a) personality i32 (...)* @personality {
  invoke void @callee(i64 %a, i64 %a)
          to label %done unwind label %lpad
done:
  ret void
lpad:
  %lp = landingpad { i8*, i32 } cleanup
  %x = add i64 %a, 1
  resume { i8*, i32 } %lp
}

; load, store, phi, any cast, address computation: 0 (the add makes the flush visible)
; CHECK-LABEL: define {{.*}}@load_store(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define void @load_store(i64* %p) {
  %v = load i64, i64* %p
  %w = add i64 %v, 1
  store i64 %w, i64* %p
  ret void
}

; CHECK-LABEL: define {{.*}}@address_computation(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64* @address_computation(i64* %p, i64 %i) {
  %q = getelementptr inbounds i64, i64* %p, i64 %i
  %r = getelementptr inbounds i64, i64* %q, i64 3
  %j = add i64 %i, 1
  %s = getelementptr inbounds i64, i64* %r, i64 %j
  ret i64* %s
}

; CHECK-LABEL: define {{.*}}@casts(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64 @casts(i32 %a, i64* %p, double %d) {
  %z = zext i32 %a to i64
  %s = sext i32 %a to i64
  %t = trunc i64 %s to i16
  %u = zext i16 %t to i64
  %i = ptrtoint i64* %p to i64
  %q = inttoptr i64 %i to i8*
  %b = bitcast i8* %q to i64*
  %f = fptosi double %d to i64
  %g = sitofp i64 %f to float
  %h = fpext float %g to double
  %k = fptrunc double %h to float
  %m = bitcast float %k to i32
  %n = zext i32 %m to i64
  %r = add i64 %z, %u
  ret i64 %r
}

; CHECK-LABEL: define {{.*}}@phi(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 2{{$}}
define i64 @phi(i1 %c, i64 %a, i64 %b) {
entry:
  br i1 %c, label %left, label %right
left:
  br label %join
right:
  br label %join
join:
  %v = phi i64 [ %a, %left ], [ %b, %right ]
  ret i64 %v
}

; and, or, xor, shifts: 1
; CHECK-LABEL: define {{.*}}@bitwise_and(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64 @bitwise_and(i64 %a, i64 %b) {
  %r = and i64 %a, %b
  ret i64 %r
}

; CHECK-LABEL: define {{.*}}@bitwise_or(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64 @bitwise_or(i64 %a, i64 %b) {
  %r = or i64 %a, %b
  ret i64 %r
}

; CHECK-LABEL: define {{.*}}@bitwise_xor(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64 @bitwise_xor(i64 %a, i64 %b) {
  %r = xor i64 %a, %b
  ret i64 %r
}

; CHECK-LABEL: define {{.*}}@bitwise_shl(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64 @bitwise_shl(i64 %a, i64 %b) {
  %r = shl i64 %a, %b
  ret i64 %r
}

; CHECK-LABEL: define {{.*}}@bitwise_lshr(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64 @bitwise_lshr(i64 %a, i64 %b) {
  %r = lshr i64 %a, %b
  ret i64 %r
}

; CHECK-LABEL: define {{.*}}@bitwise_ashr(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64 @bitwise_ashr(i64 %a, i64 %b) {
  %r = ashr i64 %a, %b
  ret i64 %r
}

; integer multiplication: 2
; CHECK-LABEL: define {{.*}}@integer_multiplication(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 2{{$}}
define i64 @integer_multiplication(i64 %a, i64 %b) {
  %r = mul i64 %a, %b
  ret i64 %r
}

; integer division and remainder: 4
; CHECK-LABEL: define {{.*}}@integer_udiv(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 4{{$}}
define i64 @integer_udiv(i64 %a, i64 %b) {
  %r = udiv i64 %a, %b
  ret i64 %r
}

; CHECK-LABEL: define {{.*}}@integer_sdiv(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 4{{$}}
define i64 @integer_sdiv(i64 %a, i64 %b) {
  %r = sdiv i64 %a, %b
  ret i64 %r
}

; CHECK-LABEL: define {{.*}}@integer_urem(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 4{{$}}
define i64 @integer_urem(i64 %a, i64 %b) {
  %r = urem i64 %a, %b
  ret i64 %r
}

; CHECK-LABEL: define {{.*}}@integer_srem(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 4{{$}}
define i64 @integer_srem(i64 %a, i64 %b) {
  %r = srem i64 %a, %b
  ret i64 %r
}

; floating-point add, sub, mul, compare, negation: 1
; CHECK-LABEL: define {{.*}}@float_fadd(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define double @float_fadd(double %a, double %b) {
  %r = fadd double %a, %b
  ret double %r
}

; CHECK-LABEL: define {{.*}}@float_fsub(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define double @float_fsub(double %a, double %b) {
  %r = fsub double %a, %b
  ret double %r
}

; CHECK-LABEL: define {{.*}}@float_fmul(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define double @float_fmul(double %a, double %b) {
  %r = fmul double %a, %b
  ret double %r
}

; CHECK-LABEL: define {{.*}}@float_compare(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i1 @float_compare(double %a, double %b) {
  %r = fcmp olt double %a, %b
  ret i1 %r
}

; CHECK-LABEL: define {{.*}}@float_negation(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define double @float_negation(double %a) {
  %r = fneg double %a
  ret double %r
}

; floating-point division and remainder: 4
; CHECK-LABEL: define {{.*}}@float_fdiv(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 4{{$}}
define double @float_fdiv(double %a, double %b) {
  %r = fdiv double %a, %b
  ret double %r
}

; CHECK-LABEL: define {{.*}}@float_frem(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 4{{$}}
define double @float_frem(double %a, double %b) {
  %r = frem double %a, %b
  ret double %r
}

; atomic read-modify-write, compare-and-exchange: 2
; CHECK-LABEL: define {{.*}}@atomic_read_modify_write(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 2{{$}}
define i64 @atomic_read_modify_write(i64* %p, i64 %a) {
  %r = atomicrmw add i64* %p, i64 %a monotonic
  ret i64 %r
}

; CHECK-LABEL: define {{.*}}@compare_and_exchange(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 2{{$}}
define { i64, i1 } @compare_and_exchange(i64* %p, i64 %a, i64 %b) {
  %r = cmpxchg i64* %p, i64 %a, i64 %b seq_cst seq_cst
  ret { i64, i1 } %r
}

; fence: 1
; CHECK-LABEL: define {{.*}}@fence(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define void @fence() {
  fence seq_cst
  ret void
}

; vector element and shuffle operations: 1
; CHECK-LABEL: define {{.*}}@vector_extract(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64 @vector_extract(<2 x i64> %v) {
  %r = extractelement <2 x i64> %v, i64 1
  ret i64 %r
}

; CHECK-LABEL: define {{.*}}@vector_insert(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define <2 x i64> @vector_insert(<2 x i64> %v, i64 %a) {
  %r = insertelement <2 x i64> %v, i64 %a, i64 0
  ret <2 x i64> %r
}

; CHECK-LABEL: define {{.*}}@vector_shuffle(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define <2 x i64> @vector_shuffle(<2 x i64> %v, <2 x i64> %w) {
  %r = shufflevector <2 x i64> %v, <2 x i64> %w, <2 x i32> <i32 0, i32 3>
  ret <2 x i64> %r
}

; alloca, freeze, extractvalue, insertvalue, landingpad: 0 (the add makes the flush visible;
; the landingpad is in @resume's cleanup block)
; CHECK-LABEL: define {{.*}}@alloca_freeze_aggregates(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64 @alloca_freeze_aggregates(i64 %a, { i64, i64 } %pair) {
  %slot = alloca i64
  store i64 %a, i64* %slot
  %f = freeze i64 %a
  %first = extractvalue { i64, i64 } %pair, 0
  %updated = insertvalue { i64, i64 } %pair, i64 %f, 1
  %second = extractvalue { i64, i64 } %updated, 1
  %r = add i64 %first, %second
  ret i64 %r
}

; intrinsics without code: 0 (the add makes the flush visible)
; CHECK-LABEL: define {{.*}}@intrinsics_without_code(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64 @intrinsics_without_code(i64 %a, i8* %p) {
  %slot = alloca i64
  %raw = bitcast i64* %slot to i8*
  call void @llvm.lifetime.start.p0i8(i64 8, i8* %raw)
  %c = icmp ne i64 %a, 0
  call void @llvm.assume(i1 %c)
  %e = call i64 @llvm.expect.i64(i64 %a, i64 1)
  %ep = call i64 @llvm.expect.with.probability.i64(i64 %e, i64 1, double 0.5)
  %inv = call {}* @llvm.invariant.start.p0i8(i64 8, i8* %raw)
  call void @llvm.invariant.end.p0i8({}* %inv, i64 8, i8* %raw)
  %l = call i8* @llvm.launder.invariant.group.p0i8(i8* %p)
  %s = call i8* @llvm.strip.invariant.group.p0i8(i8* %l)
  call void @llvm.sideeffect()
  call void @llvm.donothing()
  %size = call i64 @llvm.objectsize.i64.p0i8(i8* %s, i1 false, i1 false, i1 false)
  %known = call i1 @llvm.is.constant.i64(i64 %size)
  call void @llvm.lifetime.end.p0i8(i64 8, i8* %raw)
  ret i64 %ep
}

; block copy and fill intrinsics: 3
; CHECK-LABEL: define {{.*}}@block_copy(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 3{{$}}
define void @block_copy(i8* %d, i8* %s, i64 %n) {
  call void @llvm.memcpy.p0i8.p0i8.i64(i8* %d, i8* %s, i64 %n, i1 false)
  ret void
}

; CHECK-LABEL: define {{.*}}@block_move(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 3{{$}}
define void @block_move(i8* %d, i8* %s, i64 %n) {
  call void @llvm.memmove.p0i8.p0i8.i64(i8* %d, i8* %s, i64 %n, i1 false)
  ret void
}

; CHECK-LABEL: define {{.*}}@block_fill(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 3{{$}}
define void @block_fill(i8* %d, i64 %n) {
  call void @llvm.memset.p0i8.i64(i8* %d, i8 0, i64 %n, i1 false)
  ret void
}

; every other intrinsic: 1
; CHECK-LABEL: define {{.*}}@intrinsic_maximum(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64 @intrinsic_maximum(i64 %a, i64 %b) {
  %r = call i64 @llvm.umax.i64(i64 %a, i64 %b)
  ret i64 %r
}

; CHECK-LABEL: define {{.*}}@intrinsic_bit_count(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64 @intrinsic_bit_count(i64 %a) {
  %r = call i64 @llvm.ctpop.i64(i64 %a)
  ret i64 %r
}

; CHECK-LABEL: define {{.*}}@intrinsic_overflow(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define { i64, i1 } @intrinsic_overflow(i64 %a, i64 %b) {
  %r = call { i64, i1 } @llvm.sadd.with.overflow.i64(i64 %a, i64 %b)
  ret { i64, i1 } %r
}

; CHECK-LABEL: define {{.*}}@intrinsic_square_root(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define double @intrinsic_square_root(double %a) {
  %r = call double @llvm.sqrt.f64(double %a)
  ret double %r
}

; inline assembly: 1
; CHECK-LABEL: define {{.*}}@inline_assembly(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define void @inline_assembly() {
  call void asm sideeffect "nop", ""()
  ret void
}

; anything else: 1 (va_arg here)
; CHECK-LABEL: define {{.*}}@other_operation(
; CHECK: %vek.fuel.flush{{[0-9]*}} = add i64 %{{[0-9]+}}, 1{{$}}
define i64 @other_operation(i8* %list) {
  %r = va_arg i8* %list, i64
  ret i64 %r
}

declare i32 @personality(...)
declare void @callee(i64, i64)
declare void @callee_wide(i128, i64)
declare void @callee_byval(%three_words* byval(%three_words))
declare void @callee_sret(%three_words* sret(%three_words), i64)
declare void @callee_none()
declare void @callee_noreturn(i64) noreturn
declare i8* @__host_alloc(i64, i64)
declare void @__host_alloc_error_handler(i64, i64)
declare void @llvm.lifetime.start.p0i8(i64, i8*)
declare void @llvm.lifetime.end.p0i8(i64, i8*)
declare void @llvm.assume(i1)
declare i64 @llvm.expect.i64(i64, i64)
declare i64 @llvm.expect.with.probability.i64(i64, i64, double)
declare {}* @llvm.invariant.start.p0i8(i64, i8*)
declare void @llvm.invariant.end.p0i8({}*, i64, i8*)
declare i8* @llvm.launder.invariant.group.p0i8(i8*)
declare i8* @llvm.strip.invariant.group.p0i8(i8*)
declare void @llvm.sideeffect()
declare void @llvm.donothing()
declare i64 @llvm.objectsize.i64.p0i8(i8*, i1, i1, i1)
declare i1 @llvm.is.constant.i64(i64)
declare void @llvm.memcpy.p0i8.p0i8.i64(i8*, i8*, i64, i1)
declare void @llvm.memmove.p0i8.p0i8.i64(i8*, i8*, i64, i1)
declare void @llvm.memset.p0i8.i64(i8*, i8, i64, i1)
declare i64 @llvm.umax.i64(i64, i64)
declare i64 @llvm.ctpop.i64(i64)
declare { i64, i1 } @llvm.sadd.with.overflow.i64(i64, i64)
declare double @llvm.sqrt.f64(double)
