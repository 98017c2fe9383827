/*
 * Estimates from shader text alone how large its arrays and expanded macros are, and throws before
 * a compiler has to deal with them. The constructor strips comments, then sorts each line into
 * macro definitions or a flat list of code tokens; check walks that list afterwards, with every
 * macro already known. Conditional directives are not evaluated, so code and definitions in all
 * their branches count. Macro sizes are computed without building the expanded text, which keeps
 * the check itself cheap.
 */
#include "modules/graphics/ShaderLimits.h"
#include "common/Exception.h"
#include "common/lines.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace voze
{
namespace graphics
{

namespace
{

struct Macro
{
	std::vector<std::string> params;
	std::vector<std::string> body;
};

bool isIdentStart(char c)
{
	return std::isalpha((unsigned char) c) || c == '_';
}

bool isIdentChar(char c)
{
	return std::isalnum((unsigned char) c) || c == '_';
}

// Comments become spaces and continued lines are joined, as the
// preprocessor sees them.
std::string clean(const std::string &code)
{
	std::string out;
	out.reserve(code.size());
	for (size_t i = 0; i < code.size(); i++)
	{
		char c = code[i];
		if (c == '\\' && i + 1 < code.size() && code[i + 1] == '\n')
		{
			i++;
			continue;
		}
		if (c == '/' && i + 1 < code.size() && code[i + 1] == '/')
		{
			// Stops at the newline, which is put back below, so that a directive with a trailing
			// comment still ends at its own line.
			while (i < code.size() && code[i] != '\n')
				i++;
			out += '\n';
			continue;
		}
		if (c == '/' && i + 1 < code.size() && code[i + 1] == '*')
		{
			size_t end = code.find("*/", i + 2);
			// Lands on the closing slash, which the loop then steps over; an unclosed comment
			// swallows the rest of the code. The single space keeps the words on either side apart
			// and joins the lines a comment spans.
			i = end == std::string::npos ? code.size() : end + 1;
			out += ' ';
			continue;
		}
		out += c;
	}
	return out;
}

// Identifiers, numbers and single punctuation characters.
void tokenize(const std::string &line, size_t from, std::vector<std::string> &tokens)
{
	size_t i = from;
	while (i < line.size())
	{
		char c = line[i];
		if (std::isspace((unsigned char) c))
		{
			i++;
			continue;
		}
		size_t start = i;
		// A leading dot counts as part of a number only before a digit, so .5 and 1.5 are one
		// token each.
		if (isIdentChar(c) || (c == '.' && i + 1 < line.size() && std::isdigit((unsigned char) line[i + 1])))
		{
			while (i < line.size() && (isIdentChar(line[i]) || line[i] == '.'))
				i++;
		}
		else
			i++;
		tokens.emplace_back(line, start, i - start);
	}
}

// The value of an integer literal token (decimal, hex or octal, with an
// optional u suffix); false for anything else.
bool integerLiteral(const std::string &t, long double &value)
{
	if (t.empty() || !std::isdigit((unsigned char) t[0]))
		return false;
	std::string s = t;
	if (s.back() == 'u' || s.back() == 'U')
		s.pop_back();
	int base = 10;
	size_t i = 0;
	if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
	{
		base = 16;
		i = 2;
	}
	else if (s.size() > 1 && s[0] == '0')
		base = 8;
	if (i >= s.size())
		return false;
	// Summed in floating point, so a literal with a great many digits becomes a huge value that
	// still fails the limit, where an integer would wrap round. 0x1F gives 31 and 010 gives 8; 08
	// and 1.5 are refused, since 8 and the dot are no digits of their base. The output is written
	// only on success.
	long double v = 0;
	for (; i < s.size(); i++)
	{
		int d = std::isdigit((unsigned char) s[i]) ? s[i] - '0'
		      : std::isxdigit((unsigned char) s[i]) ? std::tolower((unsigned char) s[i]) - 'a' + 10 : 99;
		if (d >= base)
			return false;
		v = v * base + d;
	}
	value = v;
	return true;
}

class Checker
{
public:
	explicit Checker(const std::string &code)
	{
		forEachLine(clean(code), [this](const std::string &line) {
			size_t first = line.find_first_not_of(" \t\r\f\v");
			if (first != std::string::npos && line[first] == '#')
				directive(line, first + 1);
			else
				tokenize(line, 0, code_);
		});
	}

	void check()
	{
		double total = 0;
		for (size_t i = 0; i < code_.size(); i++)
		{
			// Checked after every token, so the walk ends as soon as the limit is passed.
			total += size(code_[i]);
			if (total > SHADER_MAX_EXPANDED_TOKENS)
				throw Exception("Shader code is too large: more than %.0f tokens once its macros are expanded.",
				                SHADER_MAX_EXPANDED_TOKENS);
			// const int NAME = literal;
			if (code_[i] == "const" && i + 5 < code_.size() && code_[i + 1] == "int" && code_[i + 3] == "=")
			{
				long double v = 0;
				if (integerLiteral(code_[i + 4], v))
					constants_[code_[i + 2]] = v;
			}
			// Matches exactly one token between brackets, in declarations and in indexing alike.
			// After const int N = 70000; the text a[N] looks up 70000, which is above 65536, and
			// throws. Constants are recorded during this same walk, so one counts only from its
			// definition onwards.
			if (code_[i] == "[" && i + 2 < code_.size() && code_[i + 2] == "]")
			{
				long double v = 0;
				if (value(code_[i + 1], v) && v > SHADER_MAX_ARRAY_SIZE)
					throw Exception("Shader array size %s (%.0Lf) is larger than any device supports (at most %lld).",
					                code_[i + 1].c_str(), v, SHADER_MAX_ARRAY_SIZE);
			}
		}
		// Also covers macros that no code token uses.
		for (const auto &m : macros_)
			if (size(m.first) > SHADER_MAX_EXPANDED_TOKENS)
				throw Exception("Shader macro %s is too large: more than %.0f tokens once expanded.", m.first.c_str(),
				                SHADER_MAX_EXPANDED_TOKENS);
	}

private:
	void directive(const std::string &line, size_t from)
	{
		std::vector<std::string> tokens;
		size_t i = from;
		while (i < line.size() && std::isspace((unsigned char) line[i]))
			i++;
		size_t wordEnd = i;
		while (wordEnd < line.size() && isIdentChar(line[wordEnd]))
			wordEnd++;
		// Directives other than define are dropped here and add nothing to the token count.
		if (line.compare(i, wordEnd - i, "define") != 0 || wordEnd - i != 6)
			return;
		i = wordEnd;
		while (i < line.size() && std::isspace((unsigned char) line[i]))
			i++;
		if (i >= line.size() || !isIdentStart(line[i]))
			return;
		size_t nameEnd = i;
		while (nameEnd < line.size() && isIdentChar(line[nameEnd]))
			nameEnd++;
		std::string name = line.substr(i, nameEnd - i);
		Macro m;
		i = nameEnd;
		// The bracket must touch the name: F(a) takes a parameter, while F (a) is an object-like
		// macro whose body is the three tokens in brackets.
		if (i < line.size() && line[i] == '(')
		{
			size_t close = line.find(')', i);
			if (close == std::string::npos)
				return;
			std::vector<std::string> params;
			tokenize(line.substr(i + 1, close - i - 1), 0, params);
			for (const std::string &p : params)
				if (p != ",")
					m.params.push_back(p);
			i = close + 1;
		}
		tokenize(line, i, m.body);
		macros_[name] = m;
		// A cached size may include the body just replaced.
		sizes_.clear();
	}

	// Tokens that one token becomes once expanded. A macro met again inside
	// its own expansion is not expanded again, as the preprocessor does.
	double size(const std::string &token)
	{
		auto it = macros_.find(token);
		if (it == macros_.end() || expanding_.count(token))
			return 1;
		// Each macro is sized once and then looked up. Without this, a chain in which every macro
		// names the one before it twice would double the work at each step: 20 such levels already
		// stand for 2^20 = 1048576 tokens.
		auto known = sizes_.find(token);
		if (known != sizes_.end())
			return known->second;
		expanding_.insert(token);
		double total = 0;
		for (const std::string &t : it->second.body)
		{
			bool param = false;
			for (const std::string &p : it->second.params)
				param = param || p == t;
			// With A defined as B B and B as x y, B is 2 and A is 4. An empty body adds 0.
			total += param ? 1 : size(t);
			// Leaving early still runs the two lines below: the name must leave the set, or later
			// uses of it would count as 1.
			if (total > SHADER_MAX_EXPANDED_TOKENS)
				break;
		}
		expanding_.erase(token);
		sizes_[token] = total;
		return total;
	}

	// Tries a literal, then a recorded constant, then a macro without parameters. Only one step is
	// followed: a macro whose body names another macro gives false, and the size is left unjudged.
	bool value(const std::string &token, long double &v)
	{
		if (integerLiteral(token, v))
			return true;
		auto c = constants_.find(token);
		if (c != constants_.end())
		{
			v = c->second;
			return true;
		}
		auto m = macros_.find(token);
		return m != macros_.end() && m->second.params.empty() && m->second.body.size() == 1 &&
		       integerLiteral(m->second.body[0], v);
	}

	std::vector<std::string> code_;
	std::unordered_map<std::string, Macro> macros_;
	std::unordered_map<std::string, double> sizes_;
	// Macros whose bodies are being summed right now; this is what ends the recursion when macros
	// refer to each other in a circle.
	std::unordered_set<std::string> expanding_;
	std::unordered_map<std::string, long double> constants_;
};

} // anonymous namespace

// Every call starts with a fresh Checker, so macros and constants of one shader never affect the
// next.
void checkShaderCodeLimits(const std::string &code)
{
	Checker(code).check();
}

} // graphics
} // voze
