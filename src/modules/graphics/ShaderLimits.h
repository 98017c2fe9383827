#pragma once

#include <string>

namespace voze
{
namespace graphics
{

// Largest array size and largest macro expansion a game's shader code may
// have. Both are far beyond what any GPU takes (uniform arrays run to a few
// thousand vectors), and well below what makes a GLSL compiler itself spend
// seconds and gigabytes before it fails.
const long long SHADER_MAX_ARRAY_SIZE = 65536;
const double SHADER_MAX_EXPANDED_TOKENS = 1000000;

// Throws an Exception for code whose sizes can be told from its text to be
// more than any device supports:
// - an array size (anything between brackets that is one integer literal,
//   an object-like macro whose body is one, or a `const int` set to one)
//   above SHADER_MAX_ARRAY_SIZE;
// - more than SHADER_MAX_EXPANDED_TOKENS tokens once object-like and
//   function-like macros are expanded in the code.
// Not judged from the text: sizes computed by expressions (N * N, or a
// constant made from others), and what a function-like macro makes of its
// arguments (each argument counts as one token); the compiler sees those.
void checkShaderCodeLimits(const std::string &code);

} // graphics
} // voze
