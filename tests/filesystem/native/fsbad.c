/* A shared library without any opening function. */
int fsbad_value(void)
{
	return 1;
}
