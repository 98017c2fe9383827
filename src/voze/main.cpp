// Program entry. Until the boot script runs games, it checks the engine
// library's version and reports it.

#include "voze/voze.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
	if (strcmp(VOZE_VERSION_STRING, voze_version()) != 0)
	{
		printf("Version mismatch detected!\nVOZE binary is version %s\nVOZE library is version %s\n",
		       VOZE_VERSION_STRING, voze_version());
		return 1;
	}
	printf("Voze %s (%s)\n", voze_version(), voze_codename());
	return 0;
}
