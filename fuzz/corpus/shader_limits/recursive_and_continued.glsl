#define A B B
#define B A A
#define F(x) x F(x) A
float f = F(A) B;
const int N = 0x7fffffffu;
float a[N];
/* [99999999] */ // [88888888]
#define L \
  70000
vec4 v[L];
