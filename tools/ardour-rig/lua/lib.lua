-- Helpers shared by the rig's ardour7-lua scripts. Loaded with dofile() after the driver has set
-- the globals RIG (table of settings) and, for most scripts, opened a session.

function log (...)
	local t = {}
	for i, v in ipairs ({...}) do t[#t + 1] = tostring (v) end
	print ("RIG " .. table.concat (t, " "))
	io.stdout:flush ()
end

function fail (msg)
	log ("FAIL", msg)
	io.stdout:flush ()
	os.exit (3)
end

function now_ms () return ARDOUR.LuaAPI.monotonic_time () / 1000 end

-- Runs process cycles for the given number of seconds (the Dummy backend keeps running; this
-- just lets the engine, the plug-in's own threads and the transport move on).
function pump (seconds)
	sleep (seconds)
end

function open_session (dir, name)
	local s = load_session (dir, name)
	if not s then fail ("cannot load session " .. dir .. "/" .. name) end
	log ("session loaded", dir, name)
	return s
end

function the_track ()
	local r = Session:route_by_name (RIG.track_name or "Tone")
	if r:isnil () then fail ("no track 'Tone'") end
	return r
end

-- Returns the PluginInsert of the first plug-in whose name contains "Vornel", and its slot.
function find_vornel (route)
	local i = 0
	while true do
		local proc = route:nth_plugin (i)
		if proc:isnil () then break end
		local pi = proc:to_insert ()
		if not pi:isnil () and string.find (pi:plugin (0):name (), "Vornel", 1, true) then
			return pi, i
		end
		i = i + 1
	end
	fail ("Vornel is not on the track")
end

-- All input parameters: list of { n = port index, name = label, ac = AutomationControl }
function params_of (pi)
	local plug = pi:plugin (0)
	local out = {}
	for j = 0, plug:parameter_count () - 1 do
		local n, refs = plug:nth_parameter (j, true)
		if refs[2] and plug:parameter_is_input (n) and plug:parameter_is_control (n) then
			local _, d = plug:get_parameter_descriptor (n, ARDOUR.ParameterDescriptor ())
			local desc = d[2]
			local ac = pi:to_automatable ():automation_control (
				Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, n), false)
			out[#out + 1] = { n = n, name = desc.label, desc = desc, ac = ac }
		end
	end
	return out
end

function param_by_name (params, name)
	for _, p in ipairs (params) do
		if p.name == name then return p end
	end
	-- tolerate case differences
	for _, p in ipairs (params) do
		if string.lower (p.name) == string.lower (name) then return p end
	end
	return nil
end

function need_param (params, name)
	local p = param_by_name (params, name)
	if not p then fail ("no parameter named '" .. name .. "'") end
	return p
end

function value_of (p)
	return p.ac:get_value ()
end

-- Like a click on the control in the GUI: a touch gesture around the change, so Touch/Latch/Write
-- lanes take it (without the gesture a rolling Touch lane ignores the value; while rolling the
-- gesture stays open 0.25 s). RIG.no_touch=1
-- sets the value alone.
function set_param (p, v)
	local touch = RIG.no_touch ~= "1"
	if touch then p.ac:start_touch (Temporal.timepos_t (Session:transport_sample ())) end
	p.ac:set_value (v, PBD.GroupControlDisposition.NoGroup)
	-- a rolling Touch lane takes a continuous value only in the write pass of a process cycle
	if touch and Session:transport_rolling () then sleep (0.25) end
	if touch then p.ac:stop_touch (Temporal.timepos_t (Session:transport_sample ())) end
end

function user_string (p)
	local ok, s = pcall (function () return p.ac:get_user_string () end)
	if ok then return s end
	return ""
end

function snapshot (params)
	local t = {}
	for _, p in ipairs (params) do t[p.name] = value_of (p) end
	return t
end

function write_snapshot (params, file)
	local f = io.open (file, "w")
	for _, p in ipairs (params) do
		f:write (string.format ("%s\t%.9g\n", p.name, value_of (p)))
	end
	f:close ()
end

function read_snapshot (file)
	local t = {}
	local f = io.open (file, "r")
	if not f then return nil end
	for line in f:lines () do
		local k, v = string.match (line, "^(.-)\t(.*)$")
		if k then t[k] = tonumber (v) end
	end
	f:close ()
	return t
end

function latency_of (pi)
	return pi:signal_latency ()
end

AUTO_STATES = {
	Off = ARDOUR.AutoState.Off,
	Play = ARDOUR.AutoState.Play,
	Write = ARDOUR.AutoState.Write,
	Touch = ARDOUR.AutoState.Touch,
	Latch = ARDOUR.AutoState.Latch,
}

function set_lane_mode (params, mode)
	for _, p in ipairs (params) do
		p.ac:set_automation_state (AUTO_STATES[mode])
	end
end

function roll ()
	Session:request_transport_speed (1.0, ARDOUR.TransportRequestSource.TRS_UI)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	for i = 1, 50 do
		if Session:transport_rolling () then return true end
		sleep (0.1)
	end
	log ("WARN transport did not start rolling")
	return false
end

function stop ()
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	for i = 1, 50 do
		if not Session:transport_rolling () then return true end
		sleep (0.1)
	end
	log ("WARN transport did not stop")
	return false
end

function save ()
	local rv = Session:save_state ("", false, false, false, false, false)
	log ("save_state", Session:path (), Session:snap_name (), "rv=" .. tostring (rv))
	return rv
end
