#!/bin/sh
# checks.sh VOZE SRC: each case breaks one thing in a scratch copy (a data
# entry, a generated annotation, the FFI declarations, a services source) and
# expects the reference tool to fail with the message that names it.
voze=$1
src=$2
tmp="${VOZE_TEST_TMP:?}/checks"
failed=0

fresh() {
  rm -rf "$tmp"
  mkdir -p "$tmp/root/docs/api" "$tmp/root/src"
  cp -r "$src/docs/api/data" "$tmp/root/docs/api/data"
  cp -r "$src/src/services" "$tmp/root/src/services"
  cp -r "$src/docs/annotations" "$tmp/annotations"
}

# expect NAME EXPECTED-TEXT TOOL-ARGS...: the tool must end with status 1
# and print the expected text.
expect() {
  name=$1
  want=$2
  shift 2
  out=$("$voze" --headless "$src/scripts/apidoc" "$@" 2>&1)
  status=$?
  if [ $status -ne 1 ] || ! printf '%s\n' "$out" | grep -qF -- "$want"; then
    echo "FAIL $name: expected status 1 and \"$want\", got status $status:"
    printf '%s\n' "$out" | sed 's/^/    /'
    failed=$((failed + 1))
  else
    echo "ok   $name"
  fi
}

data() { # NAME EXPECTED SHELL-COMMAND (run in the scratch root)
  fresh
  (cd "$tmp/root" && eval "$3")
  expect "$1" "$2" --root "$tmp/root"
}
meta() {
  fresh
  (cd "$tmp/annotations" && eval "$3")
  expect "$1" "$2" --root "$src" --check-annotations "$tmp/annotations/library"
}
ffi() {
  fresh
  (cd "$tmp/annotations" && eval "$3")
  expect "$1" "$2" --root "$src" --check-ffi "$tmp/annotations/vozeservices.lua"
}

D=docs/api/data
data "missing function entry" "voze.timer.getDelta is registered but has no entry" \
  "sed -i '/getDelta = /d' $D/timer.lua"
data "entry of no function" "voze.timer.getFramesPerSecond has an entry but no such function is registered" \
  "sed -i 's/getFPS = /getFramesPerSecond = /' $D/timer.lua"
data "missing method entry" "RopeJoint:getMaxLength is registered but has no entry" \
  "sed -i '/getMaxLength = /d' $D/physics.lua"
data "wrong parent" "so File is not its parent" \
  "sed -i 's/parent = \"Data\"/parent = \"File\"/' $D/sound.lua"
data "type described under another name" "type Cursor is registered but no data file describes it" \
  "sed -i 's/^\t\tCursor = {/\t\tPointer = {/' $D/mouse.lua"
data "unreadable signature" "voze.timer.getFPS: expected '->' after the arguments" \
  "sed -i 's/\"() -> fps: integer\"/\"() => fps\"/' $D/timer.lua"
data "module without data file" "module voze.touch has no data file" \
  "rm $D/touch.lua"
data "services entry with other types" "the entry declares bool zhttps_get_https_response_code(int id)" \
  "sed -i 's/\"int zhttps_get_https_response_code/\"bool zhttps_get_https_response_code/' $D/services.lua"
data "misspelled type in a signature" "voze.graphics.newImage: unknown type Imgae" \
  "sed -i 's/-> image: Image\"/-> image: Imgae\"/' $D/graphics.lua"
data "enum value the runtime refuses" "enum KeyConstant: the runtime refuses \"spacebar\"" \
  "sed -i 's/\"tab\", \"space\",/\"tab\", \"spacebar\",/' $D/keyboard.lua"
data "required module function without entry" "profiler.mark is registered but has no entry" \
  "sed -i '/^\t\tmark = /d' $D/profiler.lua"
data "required module entry of no function" "profiler.measure has an entry but no such function is registered" \
  "sed -i 's/^\t\tspan = /\t\tmeasure = /' $D/profiler.lua"
data "required module without data file" "library profiler has no data file docs/api/data/profiler.lua" \
  "rm $D/profiler.lua"
data "new export without entry" "services: zcloud_extra is exported but has no entry" \
  "printf 'VOZE_EXPORT int zcloud_extra(void)\n{\n\treturn 0;\n}\n' > src/services/Extra.cpp"

meta "method not annotated" "Image:refresh exists at run time but is not annotated" \
  "sed -i '/^function Image:refresh(/d' library/graphics.lua"
meta "misspelled function annotated" "voze.graphics.rectangel is annotated but does not exist at run time" \
  "printf 'function voze.graphics.rectangel(mode) end\n' >> library/graphics.lua"
meta "class with the wrong parent" "Canvas:getWidth exists at run time but is not annotated" \
  "sed -i 's/^---@class Canvas: Texture/---@class Canvas: Drawable/' library/graphics.lua"
meta "services function not annotated" "vozeservices.gkw_ach_show exists at run time but is not annotated" \
  "sed -i '/^function vozeservices.gkw_ach_show(/d' library/vozeservices.lua"
meta "required module function not annotated" "profiler.count exists at run time but is not annotated" \
  "sed -i '/^function profiler.count(/d' library/profiler.lua"
meta "required module function misspelled" "profiler.spna is annotated but does not exist at run time" \
  "printf 'function profiler.spna(name, f) end\n' >> library/profiler.lua"
meta "annotation that does not parse" "graphics.lua does not parse" \
  "printf 'function voze.graphics.circle(\n' >> library/graphics.lua"

ffi "export not declared" "gkw_ach_show is exported by src/services/GameCenter.cpp but not declared" \
  "sed -i '/^void gkw_ach_show(void);/d' vozeservices.lua"
ffi "declaration with other types" "zcloud_get_request_status is declared as bool zcloud_get_request_status(int id)" \
  "sed -i 's/^int zcloud_get_request_status(int id);/bool zcloud_get_request_status(int id);/' vozeservices.lua"
ffi "declaration of no export" "zcloud_bogus is declared but the services bridge does not export it" \
  "sed -i 's/^double zcloud_get_last_sync(void);/double zcloud_get_last_sync(void);\nint zcloud_bogus(void);/' vozeservices.lua"
ffi "declarations that do not parse" "vozeservices.lua does not load" \
  "sed -i 's/^double zcloud_get_last_sync(void);/double zcloud_get_last_sync(void;/' vozeservices.lua"

rm -rf "$tmp"
[ $failed -eq 0 ] || { echo "checks.sh: $failed case(s) failed"; exit 1; }
