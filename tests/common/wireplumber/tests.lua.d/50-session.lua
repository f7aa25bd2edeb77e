-- SPDX-License-Identifier: GPL-3.0-or-later
-- The parts of wireplumber the tests' private PipeWire runs: a desktop's stream policy (each
-- new stream is linked to the default sink, and follows it when it changes), the default sink
-- chosen as on a desktop, idle sinks suspended after a few seconds as on a desktop. The scripts
-- are Debian's own (/usr/share/wireplumber/scripts).

components = {}

local function module(name, args)
  components[name] = { "libwireplumber-module-" .. name, type = "module", args = args }
end

local function script(name, args)
  components[name] = { name, type = "script/lua", args = args }
end

local policy = { ["move"] = true, ["follow"] = true }

-- The "default" metadata, where the default sink is named (pactl set-default-sink).
module("metadata")
-- Chooses the default sink; remembers nothing in the state folder.
module("default-nodes", { ["use-persistent-storage"] = false })
module("default-nodes-api")
module("si-node")
module("si-audio-adapter")
module("si-standard-link")
-- policy-node.lua looks for endpoints too (there are none).
module("si-audio-endpoint")
script("create-item.lua", policy)
script("policy-node.lua", policy)
script("suspend-node.lua")
