-- "nojit" on the command line: the modules load with the compiler off, so
-- the native accessors run instead of the FFI fast paths.
for _, a in ipairs(arg) do
  if a == "nojit" then
    jit.off()
  end
end
