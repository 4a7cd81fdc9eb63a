// SPDX-License-Identifier: MIT
// The generic stage: the block converter, written once and compiled once for
// each conversion path, with the path's own instructions.
//
// How. A path file (portable/path_portable.cpp, x86/path_sse2.cpp,
// x86/path_avx2.cpp) includes its begin header, then the stage's headers in
// order, then its end header. The begin header includes every header that
// the stage and the path's layer need (generic/stage_prelude.h), then
// defines VORDAX32_PATH as the path's name, opens the namespace of that name
// (vordax32::portable, ::sse2 or ::avx2) and, for AVX2, the target region,
// and brings in the path's layer: its vector type and the operations below.
// The stage's headers include nothing and open no namespace: all that they
// define lands in the path's namespace, is compiled for the path's
// instructions, and calls the path's operations by their names. So one text
// becomes three block converters, none of which can call another path's
// code, and the functions they share (the line state's moves, the field
// masks) come from headers that are outside every region.
//
// The stage's headers: those of generic/ but stage_prelude.h (a guarded
// header, included before the namespace opens), and x86/classifier.h, a
// stage-like header kept with the x86 layer: the SSE2 and AVX2 paths'
// classifier, written once over their vectors, which their begin headers
// include inside the namespace. generic/field_byte_stores.h is included the
// same way, by the begin headers of the paths without a byte shuffle. The
// portable classifier (portable/classifier.h) is no stage header: an ordinary
// header of the portable layer, in vordax32::portable itself. Every stage
// header stops with an #error outside a path (.ci/run's static stage checks
// that, and that they include nothing).
//
// What a path provides, in its namespace, before the stage:
//   byte_vector, vector_width   a vector of characters, and how many it holds
//   load<byte_vector>(p)        the vector_width characters at p
//   store(v, p)                 the vector's lanes at p
//   splat<byte_vector>(b)       every lane b
//   in_class<class_bit>(v)      the answer, for each lane, whether its
//                               character is in the class (lines/character_classes.h),
//                               for each of the six classes
//   bit_and, bit_or, bit_xor(a, b), bit_and_not(a, b)
//                               lane by lane: a & b, a | b, a ^ b, a & ~b
//   none(v)                     whether every lane is 0
//   nonzero_lanes(v)            the answer, for each lane, whether it is not 0
//   bit_mask(answers)           the answers as bits, lane i as bit i
//   digit_values(v, digits)     each lane's digit value, 0 where in_class<class_digit>
//                               said no
//   pair_values(values, before) each lane's digit pair: 16 times the value of
//                               the lane before (the last lane of `before`
//                               for lane 0) plus its own
//   classify(text, block)       a classified_block of the 64 characters at text
//                               (the path's classifier)
//   store_field_bytes(block, ends, out)
//                               the byte of every field that ends at a bit of
//                               `ends`, in order, from out on; returns the
//                               position after them; writes at most
//                               field_store_overrun bytes past them
//   line_address(pairs_v, t)    the address of a line that fits t, whose address
//                               ends within its first 8 characters, from the
//                               digit pairs of its first vector
//   store_line_values(pairs_v, v, t, pairs, out), finish_line_values(t, pairs, out)
//                               the values of a line that fits the template t,
//                               from its digit pairs, vector v's as they are
//                               found (pairs_v) and then once the line fits; the
//                               first keeps the pairs at `pairs` too, for the
//                               address and for a line that breaks the template;
//                               together they write at most
//                               template_store_overrun bytes past the values
//   finish_first_values(t, pairs, out, n)
//                               the same for the first n values only, of a line
//                               that fits the template up to them
//   field_store_overrun, template_store_overrun
//                               std::size_t constants: the most that
//                               store_field_bytes, and the template's stores
//                               together, write past the bytes they store
// An answer is read from bit 7 of its lane: yes is a lane of all ones from the
// x86 paths' comparisons, and 0x80 from the portable one's; the templates'
// `digits` hold 0x80, which bit_and_not takes from either. The tests hold
// every path to the portable one, and the portable one to the character
// reader.

#ifndef VORDAX32_PATH
#error "the generic stage is compiled inside a path: include a path's begin header first"
#endif

// The namespace that the begin header opened is the one that VORDAX32_PATH
// names: a begin header that opens another does not compile here.
struct path_namespace_tag;
static_assert(std::same_as<path_namespace_tag, ::vordax32::VORDAX32_PATH::path_namespace_tag>,
              "the begin header opens the namespace vordax32::VORDAX32_PATH");

static_assert(vector_width == sizeof(byte_vector) && block_size % vector_width == 0,
              "a block is a whole number of vectors");
// (Each result is assigned to a vector: a check of its type that names the
// vector type in no template argument, where GCC would drop its attributes.)
static_assert(requires(byte_vector v, const unsigned char* from, unsigned char* to) {
  v = load<byte_vector>(from);
  store(v, to);
  v = splat<byte_vector>(0);
  v = in_class<class_digit>(v);
  v = in_class<class_blank>(v);
  v = in_class<class_line_feed>(v);
  v = in_class<class_carriage_return>(v);
  v = in_class<class_nul>(v);
  v = in_class<class_end_of_data>(v);
  v = bit_and(v, v);
  v = bit_or(v, v);
  v = bit_xor(v, v);
  v = bit_and_not(v, v);
  { none(v) } -> std::same_as<bool>;
  v = nonzero_lanes(v);
  { bit_mask(v) } -> std::same_as<std::uint64_t>;
  v = digit_values(v, v);
  v = pair_values(v, v);
});
static_assert(requires(const unsigned char* text, classified_block& block, std::uint64_t ends,
                       unsigned char* out, const line_template& t, byte_vector v) {
  classify(text, block);
  { store_field_bytes(block, ends, out) } -> std::same_as<unsigned char*>;
  { line_address(v, t) } -> std::same_as<std::uint32_t>;
  store_line_values(v, 0u, t, out, out);
  finish_line_values(t, text, out);
  finish_first_values(t, text, out, std::size_t{0});
});
static_assert(std::same_as<decltype(field_store_overrun), const std::size_t> &&
              std::same_as<decltype(template_store_overrun), const std::size_t>);
// The room that the stage asks for before it stores: a block's values and
// what a store writes past them.
static_assert(block_size / 2 + field_store_overrun <= block_room);
static_assert(template_store_overrun <= block_room);
