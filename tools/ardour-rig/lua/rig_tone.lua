ardour {
	["type"]    = "dsp",
	name        = "Rig Tone",
	category    = "Instrument",
	license     = "MIT",
	author      = "Vornel host rig",
	description = [[Sine tone locked to the transport position (silent when stopped), so two exports of the same range get the same input]]
}

function dsp_params ()
	return
	{
		{ ["type"] = "input", name = "Frequency", min = 20, max = 20000, default = 997, unit="Hz", logarithmic = true },
		{ ["type"] = "input", name = "Gain", min = -90, max = 0, default = -12, unit="dB" },
	}
end

function dsp_ioconfig ()
	return { [1] = { audio_in = -1, audio_out = -1}, }
end

local rate = 48000

function dsp_init (r)
	rate = r
end

function dsp_run (ins, outs, n_samples)
	local ctrl = CtrlPorts:array ()
	local a = {}
	if Session:transport_rolling () then
		local pos = Session:transport_sample ()
		local amp = ARDOUR.DSP.dB_to_coefficient (ctrl[2])
		local w = 2 * math.pi * ctrl[1] / rate
		-- sibilance-like bursts: a second, higher tone every other quarter second
		for s = 1, n_samples do
			local t = pos + s - 1
			local v = math.sin (w * t)
			if (t // (rate // 4)) % 2 == 1 then v = 0.5 * v + 0.5 * math.sin (w * 7.3 * t) end
			a[s] = amp * v
		end
	else
		for s = 1, n_samples do a[s] = 0 end
	end
	for c = 1, #outs do
		outs[c]:set_table (a, n_samples)
	end
end
