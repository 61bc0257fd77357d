-- Prints every input parameter of Vornel as the plug-in reports it, its presets and latency.
open_session (RIG.session_dir, RIG.session_name)
local pi = find_vornel (the_track ())
local plug = pi:plugin (0)
log ("plugin", plug:name (), "maker", plug:maker (), "unique_id", plug:unique_id ())
log ("latency", pi:signal_latency ())
local params = params_of (pi)
for i, p in ipairs (params) do
	local d = p.desc
	print (string.format ("PARAM %3d port=%-3d %-28s value=%-10.6g lower=%-8.6g upper=%-8.6g toggled=%s enum=%s int=%s",
		i - 1, p.n, "\"" .. p.name .. "\"", value_of (p), d.lower, d.upper,
		tostring (d.toggled), tostring (d.enumeration), tostring (d.integer_step)))
end
local presets = plug:get_info ():get_presets (false)
for pr in presets:iter () do
	print (string.format ("PRESET %-40s user=%s uri=%s", "\"" .. pr.label .. "\"", tostring (pr.user), pr.uri))
end
log ("OK list-params", #params, "parameters")
