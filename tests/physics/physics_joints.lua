return require("vtest").done()
