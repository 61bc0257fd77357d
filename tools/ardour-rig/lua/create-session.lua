-- Creates RIG.session_dir (must not exist): one stereo audio track "Tone" fed by the rig's tone
-- generator, then Vornel (VST3) after it. Saves and closes.
local s = create_session (RIG.session_dir, RIG.session_name, 48000)
if not s then fail ("create_session failed for " .. RIG.session_dir) end
log ("session created", RIG.session_dir)

local tl = Session:new_audio_track (2, 2, nil, 1, "Tone", -1, ARDOUR.TrackMode.Normal, true)
local track = tl:front ()
if track == nil or track:isnil () then fail ("new_audio_track failed") end

local tone = ARDOUR.LuaAPI.new_plugin (Session, "Rig Tone", ARDOUR.PluginType.Lua, "")
if tone:isnil () then fail ("Rig Tone Lua plug-in not found (is ~/.config/ardour7/scripts/rig_tone.lua installed?)") end
track:add_processor_by_index (tone, 0, nil, true)

local id = RIG.plugin_name or "Vornel"
local vornel = ARDOUR.LuaAPI.new_plugin (Session, id, ARDOUR.PluginType.VST3, "")
if vornel:isnil () then fail ("VST3 '" .. id .. "' not found: is it scanned into the rig's cache?") end
if track:add_processor_by_index (vornel, 1, nil, true) ~= 0 then fail ("add_processor_by_index failed") end
log ("added", vornel:display_name (), "latency", vornel:to_insert ():signal_latency ())

-- the track input would otherwise take the Dummy backend's capture signal
track:input ():disconnect_all (nil)
save ()
log ("OK create-session")
