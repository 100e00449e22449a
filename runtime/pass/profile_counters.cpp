/*
 * Turns the charge sites of a function that is already charged into constant tables and into
 * counting code in its IR. The constructor finds or declares, once per module, the runtime's entry
 * function and the thread-local caller word; instrument then works function by function. It takes
 * the line splits that block_lines made earlier, writes site and line tables, a fallback node and
 * a record that points to them, then passes that record to the entry function and counts in the
 * node it returns. block_lines has to run before any insertion, since inserted adds and calls
 * would carry weight themselves.
 */
#include "runtime/pass/profile_counters.hpp"

#include "runtime/pass/weights.hpp"

#include "entry/include/boundary/names.hpp"

#include <llvm/ADT/STLExtras.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/DebugInfoMetadata.h>
#include <llvm/IR/DerivedTypes.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Instructions.h>

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

namespace vek::pass {
namespace {

// Takes a scope; returns the path of its file as the compiler was given it, joined to the
// compilation's folder when relative.
std::string file_of(const llvm::DIScope* scope) {
    if (scope == nullptr) {
        return "";
    }
    const std::string name = scope->getFilename().str();
    const std::string folder = scope->getDirectory().str();
    // An empty folder must not be joined, or the added slash would make a relative name look
    // absolute. With folder /work, src/a.c becomes /work/src/a.c, while /usr/a.h stays as it is.
    if (name.empty() || name.front() == '/' || folder.empty()) {
        return name;
    }
    return folder + "/" + name;
}

// Takes a block; returns the point after the allocas at its start.
llvm::Instruction* after_allocas(llvm::BasicBlock& block) {
    // The first insertion point is already past PHI nodes and landing pads. The walk ends at the
    // latest at the terminator, which is no alloca, so getNextNode does not run off the block.
    llvm::Instruction* point = &*block.getFirstInsertionPt();
    while (llvm::isa<llvm::AllocaInst>(point)) {
        point = point->getNextNode();
    }
    return point;
}

} // namespace

llvm::SmallVector<LineWeight, 4> block_lines(const llvm::BasicBlock& block,
                                             const llvm::DataLayout& layout) {
    llvm::SmallVector<LineWeight, 4> lines;
    for (const llvm::Instruction& instruction : block) {
        const std::uint64_t weight = operation_weight(instruction, layout);
        if (weight == 0) {
            continue;
        }
        std::string file;
        unsigned line = 0;
        // For inlined code the scope and line are those of the inlined source, not of the call it
        // replaced, so one block can name several files.
        if (const llvm::DILocation* location = instruction.getDebugLoc().get()) {
            file = file_of(location->getScope());
            line = location->getLine();
        }
        auto same = llvm::find_if(lines, [&](const LineWeight& known) {
            return known.line == line && known.file == file;
        });
        if (same != lines.end()) {
            same->weight += weight;
        } else {
            lines.push_back({std::move(file), line, weight});
        }
    }
    return lines;
}

ProfileCounters::ProfileCounters(llvm::Module& module) : module_(module) {
    llvm::LLVMContext& context = module.getContext();
    llvm::Type* pointer = llvm::Type::getInt8PtrTy(context);
    enter_ = module.getFunction(names::profile_enter);
    if (enter_ == nullptr) {
        enter_ = llvm::Function::Create(llvm::FunctionType::get(pointer, {pointer}, false),
                                        llvm::GlobalValue::ExternalLinkage, names::profile_enter,
                                        module);
    }
    enter_->setVisibility(llvm::GlobalValue::HiddenVisibility);
    enter_->setDSOLocal(true);
    enter_->addFnAttr(llvm::Attribute::NoUnwind);
    caller_ = module.getGlobalVariable(names::profile_caller, true);
    if (caller_ == nullptr) {
        // The null initialiser makes this a declaration; runtime/profile.cpp defines the word,
        // with the same initial-exec model.
        caller_ =
            new llvm::GlobalVariable(module, pointer, false, llvm::GlobalValue::ExternalLinkage,
                                     nullptr, names::profile_caller);
        caller_->setAlignment(llvm::Align(8));
        caller_->setThreadLocalMode(llvm::GlobalValue::InitialExecTLSModel);
        caller_->setVisibility(llvm::GlobalValue::HiddenVisibility);
        caller_->setDSOLocal(true);
    }
}

llvm::Constant* ProfileCounters::string(llvm::StringRef text) {
    // One lookup both finds and reserves the slot. Text seen before returns the same constant, so
    // a file path repeated over many lines is stored once per module.
    auto [place, added] = strings_.try_emplace(text, nullptr);
    if (added) {
        llvm::Constant* bytes = llvm::ConstantDataArray::getString(module_.getContext(), text);
        auto* global =
            new llvm::GlobalVariable(module_, bytes->getType(), true,
                                     llvm::GlobalValue::PrivateLinkage, bytes, "vek.profile.text");
        global->setUnnamedAddr(llvm::GlobalValue::UnnamedAddr::Global);
        global->setAlignment(llvm::Align(1));
        place->second = llvm::ConstantExpr::getPointerCast(
            global, llvm::Type::getInt8PtrTy(module_.getContext()));
    }
    return place->second;
}

void ProfileCounters::instrument(
    llvm::Function& function, llvm::ArrayRef<ProfileSite> sites,
    llvm::ArrayRef<llvm::CallBase*> calls,
    const llvm::DenseMap<const llvm::BasicBlock*, llvm::SmallVector<LineWeight, 4>>& lines) {
    llvm::LLVMContext& context = function.getContext();
    llvm::Type* word = llvm::Type::getInt64Ty(context);
    llvm::PointerType* pointer = llvm::Type::getInt8PtrTy(context);
    // Negative fuel passes through here as its two's complement: -6 is stored as 2^64 - 6 and has
    // to be read back as signed.
    const auto words = [&](std::uint64_t value) { return llvm::ConstantInt::get(word, value); };
    const auto as_pointer = [&](llvm::Constant* value) {
        return llvm::ConstantExpr::getPointerCast(value, pointer);
    };

    // The sites' records and their lines: each site's parts, line by line, with the sign
    // of the site, so that a site's lines sum to its fuel.
    auto* site_type = llvm::StructType::get(context, {word, word, word});
    auto* line_type = llvm::StructType::get(context, {pointer, word, word});
    std::vector<llvm::Constant*> site_records;
    std::vector<llvm::Constant*> line_records;
    for (const ProfileSite& site : sites) {
        std::vector<std::pair<std::pair<std::string, unsigned>, std::int64_t>> by_line;
        std::int64_t sum = 0;
        for (const llvm::BasicBlock* part : site.parts) {
            const auto found = lines.find(part);
            if (found == lines.end()) {
                continue;
            }
            for (const LineWeight& line : found->second) {
                const auto fuel = static_cast<std::int64_t>(line.weight);
                const std::pair<std::string, unsigned> where{line.file, line.line};
                auto same =
                    llvm::find_if(by_line, [&](const auto& known) { return known.first == where; });
                if (same == by_line.end()) {
                    same = by_line.insert(by_line.end(), {where, 0});
                }
                same->second += site.take_back ? -fuel : fuel;
                sum += fuel;
            }
        }
        assert(static_cast<std::uint64_t>(sum) == site.fuel && "a site's parts make up its fuel");
        (void)sum;
        // Sites address the shared line table by start and length: after a first site with 2
        // lines, a second with 3 gets start 2 and length 3.
        const std::uint64_t first = line_records.size();
        for (const auto& [where, fuel] : by_line) {
            line_records.push_back(
                llvm::ConstantStruct::get(line_type, {string(where.first), words(where.second),
                                                      words(static_cast<std::uint64_t>(fuel))}));
        }
        const std::int64_t fuel = site.take_back ? -static_cast<std::int64_t>(site.fuel)
                                                 : static_cast<std::int64_t>(site.fuel);
        site_records.push_back(llvm::ConstantStruct::get(
            site_type, {words(static_cast<std::uint64_t>(fuel)), words(first),
                        words(line_records.size() - first)}));
    }
    const auto table = [&](llvm::Type* type, const std::vector<llvm::Constant*>& records,
                           const char* name) -> llvm::Constant* {
        if (records.empty()) {
            return llvm::ConstantPointerNull::get(pointer);
        }
        auto* array_type = llvm::ArrayType::get(type, records.size());
        auto* global = new llvm::GlobalVariable(
            module_, array_type, true, llvm::GlobalValue::PrivateLinkage,
            llvm::ConstantArray::get(array_type, records), name + function.getName());
        return as_pointer(global);
    };
    llvm::Constant* site_table = table(site_type, site_records, "vek.profile.sites.");
    llvm::Constant* line_table = table(line_type, line_records, "vek.profile.lines.");

    // The fallback node: its header and one counter per site (at least one).
    auto* fallback_type = llvm::ArrayType::get(word, names::profile_node_header_words +
                                                         std::max<std::size_t>(sites.size(), 1));
    // Writable, and as long as a node that new_node takes from the area, so the counting code
    // below uses the same offsets whichever node the entry function returns.
    auto* fallback =
        new llvm::GlobalVariable(module_, fallback_type, false, llvm::GlobalValue::PrivateLinkage,
                                 llvm::ConstantAggregateZero::get(fallback_type),
                                 "vek.profile.fallback." + function.getName());
    fallback->setAlignment(llvm::Align(8));

    const llvm::DISubprogram* subprogram = function.getSubprogram();
    auto* record_type = llvm::StructType::get(
        context, {pointer, pointer, word, word, pointer, pointer, pointer, pointer, pointer});
    // Not constant, because __vek_profile_enter writes its cached parent and node into the record.
    // The order of the fields has to agree with FunctionRecord, through which the runtime reads
    // it.
    auto* record = new llvm::GlobalVariable(
        module_, record_type, false, llvm::GlobalValue::PrivateLinkage,
        llvm::ConstantStruct::get(record_type,
                                  {string(function.getName()), string(file_of(subprogram)),
                                   words(subprogram != nullptr ? subprogram->getLine() : 0),
                                   words(sites.size()), site_table, line_table,
                                   as_pointer(fallback), llvm::ConstantPointerNull::get(pointer),
                                   llvm::ConstantPointerNull::get(pointer)}),
        "vek.profile." + function.getName());
    record->setAlignment(llvm::Align(8));

    // On entry: the node of this call's context.
    llvm::IRBuilder<> builder(after_allocas(function.getEntryBlock()));
    // Without a location on it, the IR verifier can reject an inlinable call in a function with
    // debug info.
    if (subprogram != nullptr) {
        builder.SetCurrentDebugLocation(llvm::DILocation::get(
            context, subprogram->getLine(), 0, const_cast<llvm::DISubprogram*>(subprogram)));
    }
    // Read before this function stores its own node in the caller word, and kept for the returns.
    llvm::Value* saved = builder.CreateLoad(pointer, caller_, "vek.profile.caller");
    llvm::CallInst* node = builder.CreateCall(enter_, {as_pointer(record)}, "vek.profile.node");
    node->setDoesNotThrow();
    llvm::Value* counts = builder.CreateBitCast(node, word->getPointerTo(), "vek.profile.counts");
    auto* cast = llvm::dyn_cast<llvm::Instruction>(counts);
    llvm::Instruction* after_entry = (cast != nullptr ? cast : node)->getNextNode();

    for (std::size_t i = 0; i < sites.size(); ++i) {
        llvm::BasicBlock* block = sites[i].block;
        // In the entry block, counting has to follow the call that yields the node. That block
        // dominates the others, so in them the node is available from the start.
        llvm::Instruction* point = sites[i].take_back ? block->getTerminator()
                                   : block == &function.getEntryBlock()
                                       ? after_entry
                                       : &*block->getFirstInsertionPt();
        llvm::IRBuilder<> counting(point);
        // Counter i sits behind the header words and belongs to record i of the site table, so
        // both must follow the order of sites.
        llvm::Value* counter = counting.CreateConstInBoundsGEP1_64(
            word, counts, names::profile_node_header_words + i, "vek.profile.counter");
        counting.CreateStore(
            counting.CreateAdd(counting.CreateLoad(word, counter, "vek.profile.count"),
                               counting.getInt64(1), "vek.profile.count.next"),
            counter);
    }
    // Stored anew for each call: a callee that ended in a musttail call leaves its own node in the
    // word, so one store on entry would mislead later calls.
    for (llvm::CallBase* call : calls) {
        llvm::IRBuilder<> naming(call);
        naming.CreateStore(node, caller_);
    }
    // The caller word is given back on return, so that whoever calls next from outside
    // (the host calling entry_point again, a callback) is not taken for a callee of this
    // function. A musttail call's return is the callee's to make.
    for (llvm::BasicBlock& block : function) {
        // IR allows no store between a musttail call and its return, which is another reason to
        // skip such blocks.
        if (auto* ret = llvm::dyn_cast<llvm::ReturnInst>(block.getTerminator());
            ret != nullptr && block.getTerminatingMustTailCall() == nullptr) {
            llvm::IRBuilder<>(ret).CreateStore(saved, caller_);
        }
    }
}

} // namespace vek::pass
