-- Wireshark dissector for the VEL control protocol: control requests sent to
-- UDP port 16388 and the status replies that units send back from it.
--
-- Install: copy this file to ~/.local/lib/wireshark/plugins/ (one user) or
-- /usr/lib/x86_64-linux-gnu/wireshark/plugins/ (every user), or load it for
-- one run: tshark -X lua_script:vel.lua -r trace.pcap
--
-- Requests and replies are paired by sequence number within the tool's
-- socket (address and port): a request shows the replies that answer it, a
-- reply the request it answers and the time since.  Pairing needs the whole
-- capture: Wireshark dissects it twice by itself, tshark with -2.
--
-- Request (7 + payload bytes):
--   0-1 marker 5A A5, 2-3 target ID, 4-5 sequence number (high byte first),
--   6 command, 7.. payload: 4 address octets (set IP) or one 24-byte record.
-- Reply (up to 256 bytes; bytes 0-3, 7-9 and 19.. carry nothing the tool reads):
--   4-5 sequence number answered, 6 reply type (the command answered),
--   10-11 target ID, 12-15 IP address, 16-17 status word, 18 data PDU
--   sequence number.

local PORT = 16388
local HEADER_LENGTH = 7
local RECORD_SIZE = 24
local ADDRESS_SIZE = 4
local COMMAND_PROGRAM_RECORD = 4

local commands = {
    [0] = "locate",
    [1] = "set IP address",
    [2] = "invalidate program space",
    [3] = "capture",
    [4] = "program record",
    [6] = "erase device",
    [7] = "erase program memory",
    [8] = "erase data memory",
    [9] = "reset",
}

-- Payload length of each command; any other code carries none.
local payload_lengths = { [1] = ADDRESS_SIZE, [COMMAND_PROGRAM_RECORD] = RECORD_SIZE }

local vel = Proto("vel", "VEL control protocol")

local f = {
    -- requests
    marker = ProtoField.uint16("vel.marker", "Marker", base.HEX),
    target_id = ProtoField.uint16("vel.target_id", "Target ID", base.HEX),
    seq = ProtoField.uint16("vel.seq", "Control PDU sequence number", base.DEC),
    command = ProtoField.uint8("vel.command", "Command", base.DEC, commands),
    new_address = ProtoField.ipv4("vel.new_address", "New IP address"),
    record = ProtoField.bytes("vel.record", "Record"),
    -- replies
    reply_seq = ProtoField.uint16("vel.reply.seq", "Sequence number answered", base.DEC),
    reply_type = ProtoField.uint8("vel.reply.type", "Reply type", base.DEC, commands),
    reply_target_id = ProtoField.uint16("vel.reply.target_id", "Target ID", base.HEX),
    reply_ip = ProtoField.ipv4("vel.reply.ip", "IP address"),
    status = ProtoField.uint16("vel.reply.status", "Status", base.HEX),
    data_seq = ProtoField.uint8("vel.reply.data_seq", "Data PDU sequence number", base.HEX),
    uninterpreted = ProtoField.bytes("vel.reply.uninterpreted", "Not interpreted"),
    -- pairing
    response_in = ProtoField.framenum("vel.response_in", "Response in", base.NONE, frametype.RESPONSE),
    request_in = ProtoField.framenum("vel.request_in", "Request in", base.NONE, frametype.REQUEST),
    time = ProtoField.relative_time("vel.time", "Time since request"),
    resend_of = ProtoField.framenum("vel.resend_of", "Resend of the record in", base.NONE, frametype.RETRANS_PREV),
}

-- Status bits, in the order the tool's status report lists them.
local status_bits = {
    { "multicast_processed", 0x0400, "Multicast IP packet processed" },
    { "pending_reset_vector", 0x8000, "Pending reset vector" },
    { "loader_mode", 0x4000, "In loader mode" },
    { "user_code_invalid", 0x2000, "User code space invalid" },
    { "not_in_loader_mode", 0x1000, "LDR command while not in LDR mode" },
    { "frame_length_error", 0x0800, "Record frame length error" },
    { "framing_error", 0x0200, "Record framing error" },
    { "unsupported_record_type", 0x0100, "Unsupported record type" },
    { "id_config_skipped", 0x0080, "ID and configuration record skipped" },
    { "checksum_error", 0x0040, "Record checksum error" },
    { "overwrite_loader", 0x0020, "Attempt to overwrite loader" },
    { "record_finished", 0x0010, "Finished programming current record" },
    { "file_finished", 0x0008, "Finished programming file" },
    { "eeprom_updated", 0x0004, "EEPROM updated" },
    { "missing_type4", 0x0002, "Missing type 4 record" },
}
local status_fields = {}
for _, bit in ipairs(status_bits) do
    local field = ProtoField.bool("vel.reply.status." .. bit[1], bit[3], 16, nil, bit[2])
    status_fields[#status_fields + 1] = field
    f["status_" .. bit[1]] = field
end

local ef = {
    unanswering = ProtoExpert.new("vel.reply.answers_no_request", "Reply answers no request",
        expert.group.SEQUENCE, expert.severity.WARN),
    resend = ProtoExpert.new("vel.record.resent", "Record resent: its previous copy was not acknowledged",
        expert.group.SEQUENCE, expert.severity.NOTE),
    length = ProtoExpert.new("vel.request.bad_length", "Request length does not fit its command",
        expert.group.MALFORMED, expert.severity.ERROR),
}

local fields = {}
for _, field in pairs(f) do
    fields[#fields + 1] = field
end
vel.fields = fields
vel.experts = { ef.unanswering, ef.resend, ef.length }

-- Pairing state, built on the first pass over the capture and read on every
-- later one.  Keys: the tool's socket ("address:port").
local requests     -- socket -> sequence number -> latest request with it
local last_records -- socket .. target ID -> latest program record request
local frames       -- frame number -> what pairing found for it

function vel.init()
    requests, last_records, frames = {}, {}, {}
end

local function frame_info(number)
    local info = frames[number]
    if not info then
        info = { responses = {} }
        frames[number] = info
    end
    return info
end

local function key4(value)
    return string.format("%04X", value)
end

local function seconds_to_nstime(seconds)
    local whole = math.floor(seconds)
    return NSTime.new(whole, math.floor((seconds - whole) * 1e9 + 0.5))
end

-- First pass: remember the request, and whether it repeats a record whose
-- previous copy no reply had answered.
local function learn_request(pinfo, socket, seq, command, target, record)
    local sent = requests[socket]
    if not sent then
        sent = {}
        requests[socket] = sent
    end
    local request = { frame = pinfo.number, time = pinfo.abs_ts }
    sent[seq] = request
    if command == COMMAND_PROGRAM_RECORD and record then
        local stream = socket .. "/" .. target
        local previous = last_records[stream]
        if previous and previous.bytes == record and not previous.answered then
            frame_info(pinfo.number).resend_of = previous.frame
        end
        request.record = { frame = pinfo.number, bytes = record, answered = false }
        last_records[stream] = request.record
    end
end

-- First pass: pair the reply with the latest request of its number.
local function learn_reply(pinfo, socket, seq)
    local request = requests[socket] and requests[socket][seq]
    local info = frame_info(pinfo.number)
    if not request then
        info.answers_nothing = true
        return
    end
    info.request_in = request.frame
    info.time = pinfo.abs_ts - request.time
    local responses = frame_info(request.frame).responses
    responses[#responses + 1] = pinfo.number
    if request.record then
        request.record.answered = true
    end
end

local function dissect_request(tvb, pinfo, tree)
    local length = tvb:len()
    local socket = tostring(pinfo.src) .. ":" .. pinfo.src_port
    if length < HEADER_LENGTH then
        tree:add_proto_expert_info(ef.length, "Request shorter than its 7-byte header")
        return
    end
    local target = tvb(2, 2):uint()
    local seq = tvb(4, 2):uint()
    local command = tvb(6, 1):uint()
    tree:add(f.marker, tvb(0, 2))
    tree:add(f.target_id, tvb(2, 2))
    tree:add(f.seq, tvb(4, 2))
    tree:add(f.command, tvb(6, 1))

    local payload = payload_lengths[command] or 0
    if length ~= HEADER_LENGTH + payload then
        tree:add_proto_expert_info(ef.length, string.format("Request of %d bytes; %s takes %d",
            length, commands[command] or "this command", HEADER_LENGTH + payload))
    end
    local record
    if command == 1 and length >= HEADER_LENGTH + ADDRESS_SIZE then
        tree:add(f.new_address, tvb(HEADER_LENGTH, ADDRESS_SIZE))
    elseif command == COMMAND_PROGRAM_RECORD and length >= HEADER_LENGTH + RECORD_SIZE then
        tree:add(f.record, tvb(HEADER_LENGTH, RECORD_SIZE))
        record = tvb(HEADER_LENGTH, RECORD_SIZE):bytes():tohex()
    end

    if not pinfo.visited then
        learn_request(pinfo, socket, seq, command, target, record)
    end
    local info = frames[pinfo.number] or { responses = {} }
    for _, response in ipairs(info.responses) do
        tree:add(f.response_in, response):set_generated()
    end
    if info.resend_of then
        tree:add(f.resend_of, info.resend_of):set_generated()
        tree:add_proto_expert_info(ef.resend)
    end
    pinfo.cols.info = string.format("Request %d: %s to %s%s", seq, commands[command] or ("command " .. command),
        key4(target), info.resend_of and " (resent)" or "")
end

local function add_uninterpreted(tvb, tree, offset, count)
    local available = tvb:len() - offset
    if available > 0 then
        tree:add(f.uninterpreted, tvb(offset, math.min(count, available)))
    end
end

local function dissect_reply(tvb, pinfo, tree)
    local length = tvb:len()
    local socket = tostring(pinfo.dst) .. ":" .. pinfo.dst_port
    -- Each field only as far as the datagram reaches.
    local function field(field_, offset, size)
        if length >= offset + size then
            return tree:add(field_, tvb(offset, size))
        end
    end
    add_uninterpreted(tvb, tree, 0, 4)
    if length < 6 then
        pinfo.cols.info = string.format("Reply of %d bytes, too short for a sequence number", length)
        return
    end
    local seq = tvb(4, 2):uint()
    field(f.reply_seq, 4, 2)
    field(f.reply_type, 6, 1)
    add_uninterpreted(tvb, tree, 7, 3)
    field(f.reply_target_id, 10, 2)
    field(f.reply_ip, 12, 4)
    local status_item = field(f.status, 16, 2)
    if status_item then
        for _, status_field in ipairs(status_fields) do
            status_item:add(status_field, tvb(16, 2))
        end
    end
    field(f.data_seq, 18, 1)
    add_uninterpreted(tvb, tree, 19, length - 19)

    if not pinfo.visited then
        learn_reply(pinfo, socket, seq)
    end
    local info = frames[pinfo.number] or { responses = {} }
    if info.request_in then
        tree:add(f.request_in, info.request_in):set_generated()
        tree:add(f.time, seconds_to_nstime(info.time)):set_generated()
    elseif info.answers_nothing then
        tree:add_proto_expert_info(ef.unanswering,
            string.format("Reply answers no request: no request carried sequence number %d", seq))
    end

    local text = string.format("Reply to %d", seq)
    if length >= 7 then
        local type_ = tvb(6, 1):uint()
        text = text .. ": " .. (commands[type_] or ("type " .. type_))
    end
    if length >= 12 then
        text = text .. " from " .. key4(tvb(10, 2):uint())
    end
    if length >= 18 then
        text = text .. string.format(", status %04X", tvb(16, 2):uint())
    end
    pinfo.cols.info = text
end

function vel.dissector(tvb, pinfo, tree)
    if tvb:len() == 0 then
        return 0
    end
    pinfo.cols.protocol = "VEL"
    local subtree = tree:add(vel, tvb())
    -- Requests go to the service port; replies come back from it.
    if pinfo.dst_port == PORT then
        dissect_request(tvb, pinfo, subtree)
    else
        dissect_reply(tvb, pinfo, subtree)
    end
    return tvb:len()
end

DissectorTable.get("udp.port"):add(PORT, vel)
