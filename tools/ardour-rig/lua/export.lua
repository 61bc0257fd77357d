-- Exports RIG.seconds (default 8) of the session from 0 through the master bus to
-- RIG.out_dir/RIG.out_name.wav (32-bit float, no dither, no normalising).
open_session (RIG.session_dir, RIG.session_name)
local pi = find_vornel (the_track ())
log ("Vornel latency", pi:signal_latency ())
if RIG.preset and RIG.preset ~= "" then
	local plug = pi:plugin (0)
	local pr = plug:preset_by_uri (string.format ("VST3-P:%s:%04d", plug:unique_id (), tonumber (RIG.preset)))
	if pr == nil then fail ("no program " .. RIG.preset) end
	log ("load_preset", RIG.preset, pr.label, tostring (plug:load_preset (pr)))
	sleep (1)
	log ("after program: Vornel latency", pi:signal_latency (), "route latency", the_track ():signal_latency (),
		"worst route latency", Session:worst_route_latency ())
end
if RIG.no_vornel == "1" then
	pi:deactivate ()
	sleep (0.5)
	log ("Vornel deactivated for this export; route latency", the_track ():signal_latency ())
end
local e = Session:simple_export ()
if not e:set_preset ("6b0e7c4e-2f5a-4c1e-9d7b-5a1f0c3e8a02") then fail ("rig export preset not found (run setup.sh)") end
e:set_folder (RIG.out_dir)
e:set_name (RIG.out_name)
local sr = Session:nominal_sample_rate ()
e:set_range (0, math.floor ((tonumber (RIG.seconds) or 8) * sr))
if not e:check_outputs () then fail ("export: master bus has no outputs") end
local t0 = now_ms ()
if not e:run_export () then fail ("run_export failed") end
log ("exported in", math.floor (now_ms () - t0), "ms to", RIG.out_dir)
log ("OK export")
