-- The demo game's entry module: the client requires it once the manifest and cameras are ready.
local Demo = require "demo.Boot"
Demo.start()
