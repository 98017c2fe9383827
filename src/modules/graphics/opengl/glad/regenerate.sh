#!/bin/sh
# Regenerates the GL loader in this folder with Debian's python3-glad (glad 2,
# works offline). Desktop GL compatibility 4.3 and GLES 3.2 share one merged
# header, so the layer can pick the loader that matches the context it got;
# extensions.txt lists the extensions whose flags the layer reads.
set -e
cd "$(dirname "$0")"
rm -rf include src
glad --quiet --reproducible --api 'gl:compatibility=4.3,gles2=3.2' --merge \
  --extensions extensions.txt --out-path . c
# The header's "Specification:" label names the Khronos API; call it that.
sed -i 's/^ \* Specification: / * API: /' include/glad/gl.h
