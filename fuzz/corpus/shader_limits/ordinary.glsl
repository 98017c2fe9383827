#define N 4
extern vec4 colors[N];
const int M = 8;
float w[M];
vec4 effect(vec4 c, Image t, vec2 tc, vec2 sc) { return c * colors[1] * w[0]; }
