function voze.conf(t) t.version = "0.10.0" end
