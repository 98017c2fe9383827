-- A game that draws in its first frame: the empty game's configuration and
-- one rectangle a frame, so the first frame makes the default shader's
-- program (`VOZE_BENCH_GAME=bench/startup/draws bench_startup`). The bare
-- program compiles no shader: this side does more work than it.
function voze.draw()
  voze.graphics.rectangle("fill", 10, 10, 100, 100)
end
