# Script mode: cmake -DIN=file -DOUT=file.cpp -DSYMBOL=name -P embed.cmake
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" body "${body}")
file(WRITE ${OUT}.tmp "// Generated from ${IN}; do not edit.\n#include <cstddef>\n// Hidden: the bytes are the engine's own, never part of what it exports.\n__attribute__((visibility(\"hidden\"))) extern const unsigned char ${SYMBOL}[];\n__attribute__((visibility(\"hidden\"))) extern const size_t ${SYMBOL}_size;\nconst unsigned char ${SYMBOL}[] = {\n${body}0};\nconst size_t ${SYMBOL}_size = ${size};\n")
file(RENAME ${OUT}.tmp ${OUT})
