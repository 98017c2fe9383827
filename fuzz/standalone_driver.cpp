// Runs a fuzz target without libFuzzer: over every file of the given corpus
// folders (or files), then over a fixed series of pseudo-random inputs and
// mutations of the corpus, so the regular test suite exercises it.

#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static std::vector<std::string> readInputs(const std::string &path)
{
	std::vector<std::string> out;
	struct stat st;
	if (stat(path.c_str(), &st) != 0)
		return out;
	if (S_ISDIR(st.st_mode))
	{
		DIR *dir = opendir(path.c_str());
		if (!dir)
			return out;
		while (dirent *e = readdir(dir))
		{
			std::string name = e->d_name;
			if (name == "." || name == "..")
				continue;
			std::vector<std::string> sub = readInputs(path + "/" + name);
			out.insert(out.end(), sub.begin(), sub.end());
		}
		closedir(dir);
	}
	else
	{
		std::ifstream f(path, std::ios::binary);
		out.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
	}
	return out;
}

static void runOne(const std::string &s)
{
	LLVMFuzzerTestOneInput((const uint8_t *) s.data(), s.size());
}

int main(int argc, char **argv)
{
	std::vector<std::string> corpus;
	for (int i = 1; i < argc; i++)
	{
		std::vector<std::string> in = readInputs(argv[i]);
		corpus.insert(corpus.end(), in.begin(), in.end());
	}
	for (const std::string &s : corpus)
		runOne(s);

	std::mt19937 rng(12345);
	const int rounds = 2000;
	for (int i = 0; i < rounds; i++)
	{
		std::string s;
		if (!corpus.empty() && i % 2 == 0)
		{
			// Flip, drop or cut bytes of a corpus entry.
			s = corpus[rng() % corpus.size()];
			int edits = 1 + rng() % 8;
			for (int e = 0; e < edits && !s.empty(); e++)
			{
				size_t at = rng() % s.size();
				switch (rng() % 3)
				{
				case 0: s[at] = (char) rng(); break;
				case 1: s.erase(at, 1); break;
				default: s.resize(at); break;
				}
			}
		}
		else
		{
			s.resize(rng() % 512);
			for (char &c : s)
				c = (char) rng();
		}
		runOne(s);
	}
	printf("fuzz: %zu corpus inputs and %d generated inputs, 0 failed\n", corpus.size(), rounds);
	return 0;
}
