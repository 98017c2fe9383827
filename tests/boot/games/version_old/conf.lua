function voze.conf(t) t.version = "0.9.2" end
