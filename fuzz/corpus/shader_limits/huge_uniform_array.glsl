uniform float big[100000000];
vec4 effect(vec4 c, Image t, vec2 tc, vec2 sc) { return c; }
