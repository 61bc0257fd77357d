-- One step of one matrix case, in its own process.
-- RIG.session_dir/session_name: a private copy of the rig session for this case
-- RIG.mode: Off Play Write Touch Latch   (automation state set on every Vornel lane)
-- RIG.transport: rolling | stopped
-- RIG.step: presets | deess | quality | save | reload
-- RIG.snapshot: file for save/reload; RIG.deess_in, deess_delta, quality: parameter names
open_session (RIG.session_dir, RIG.session_name)
local track = the_track ()
local pi = find_vornel (track)
local plug = pi:plugin (0)
local params = params_of (pi)
local p_in = need_param (params, RIG.deess_in or "De-Ess In")
local p_delta = need_param (params, RIG.deess_delta or "De-Ess Delta")
local p_q = need_param (params, RIG.quality or "Oversampling")

local function show (p)
	local v2 = ARDOUR.LuaAPI.get_plugin_insert_param (pi, p.n, true)
	return string.format ("%s=%.4g(plugin %.4g)", p.name, value_of (p), v2)
end

local function pstate ()
	return show (p_in) .. " " .. show (p_delta) .. " " .. show (p_q) .. " latency=" .. latency_of (pi)
end

if RIG.step ~= "reload" then
	set_lane_mode (params, RIG.mode)
	log ("lanes", RIG.mode, "on", #params, "parameters; Delta lane state", p_delta.ac:automation_state ())
	if RIG.transport == "rolling" then roll () end
	log ("transport", RIG.transport, "rolling=" .. tostring (Session:transport_rolling ()), "pos", Session:transport_sample ())
end

if RIG.step == "presets" then
	local n = 0
	for j = 0, 127 do
		local uri = string.format ("VST3-P:%s:%04d", plug:unique_id (), j)
		local pr = plug:preset_by_uri (uri)
		if pr == nil or (type (pr) == "userdata" and pr.isnil and pr:isnil ()) then break end
		local before = snapshot (params)
		local pbefore = {}
		for _, p in ipairs (params) do pbefore[p.n] = ARDOUR.LuaAPI.get_plugin_insert_param (pi, p.n, true) end
		local ok = plug:load_preset (pr)
		sleep (0.3)
		local changed, pchanged, mismatch = 0, 0, 0
		for _, p in ipairs (params) do
			local pv = ARDOUR.LuaAPI.get_plugin_insert_param (pi, p.n, true)
			if math.abs ((before[p.name] or 0) - value_of (p)) > 1e-6 then changed = changed + 1 end
			if math.abs (pbefore[p.n] - pv) > 1e-6 then pchanged = pchanged + 1 end
			if math.abs (pv - value_of (p)) > 1e-4 then mismatch = mismatch + 1 end
		end
		log (string.format ("preset %2d %-32s load=%s changed: controls %d plugin %d; control/plugin mismatches %d; %s",
			j, "\"" .. pr.label .. "\"", tostring (ok), changed, pchanged, mismatch, pstate ()))
		n = n + 1
	end
	if n == 0 then fail ("no factory programs found via preset_by_uri") end
	log ("presets loaded", n)

elseif RIG.step == "deess" then
	set_param (p_in, 1)
	set_param (p_delta, 1)
	sleep (1)
	log ("both on:", pstate ())
	set_param (p_in, 0)
	log ("De-Ess In off sent:", pstate ())
	for i = 1, 6 do
		sleep (0.5)
		log (string.format ("  +%.1fs:", i * 0.5), pstate ())
	end
	if RIG.transport == "rolling" then stop () end
	sleep (1)
	log ("after stop:", pstate ())

elseif RIG.step == "quality" then
	local desc = p_q.desc
	local vals = { 0, 0.5, 1, 0, 1, 0.5 }
	for _, v in ipairs (vals) do
		local t0 = now_ms ()
		set_param (p_q, v)
		local seen = {}
		for _, dt in ipairs ({ 0, 50, 100, 250, 500, 1000, 2000 }) do
			while now_ms () - t0 < dt do sleep (0.01) end
			seen[#seen + 1] = string.format ("%dms:%d", dt, latency_of (pi))
		end
		log (string.format ("%s -> %.3g: value=%.4g latency %s (route %d)", p_q.name, v, value_of (p_q),
			table.concat (seen, " "), track:signal_latency ()))
	end

elseif RIG.step == "save" then
	-- a state worth keeping: a factory program, then some changes through the controls
	local pr = plug:preset_by_uri (string.format ("VST3-P:%s:%04d", plug:unique_id (), 3))
	if pr ~= nil then log ("load_preset 3", tostring (plug:load_preset (pr))) end
	sleep (0.3)
	set_param (p_q, 1)
	set_param (p_in, 1)
	set_param (p_delta, 0)
	local g = param_by_name (params, "Input Gain")
	if g then set_param (g, 0.61) end
	sleep (1)
	if RIG.transport == "rolling" then stop () end
	sleep (0.5)
	write_snapshot (params, RIG.snapshot)
	log ("snapshot written", RIG.snapshot, pstate ())
	if save () ~= 0 then fail ("save_state failed") end

elseif RIG.step == "reload" then
	local want = read_snapshot (RIG.snapshot)
	if not want then fail ("no snapshot " .. RIG.snapshot) end
	sleep (1)
	local diffs = 0
	for _, p in ipairs (params) do
		local w = want[p.name]
		local v = value_of (p)
		if w == nil then
			log ("DIFF", p.name, "missing in snapshot")
			diffs = diffs + 1
		elseif math.abs (w - v) > 1e-4 then
			log (string.format ("DIFF %-28s saved=%.6g reloaded=%.6g", "\"" .. p.name .. "\"", w, v))
			diffs = diffs + 1
		end
	end
	log ("reload compared", #params, "parameters,", diffs, "differ;", pstate (), "lane state", p_delta.ac:automation_state ())
	if diffs > 0 then
		log ("RESULT reload-mismatch")
	end
else
	fail ("unknown step " .. tostring (RIG.step))
end

log ("OK", RIG.mode, RIG.transport, RIG.step)
