# gdbbridge.py: the Python side of gdb-bridge, loaded into gdb by the
# launcher. It joins the debugger session's service (the socket path comes in
# BW_GDBBRIDGE_SOCKET), hands it a DebuggerController, runs the commands the
# session sends on gdb's thread, reports gdb's events back, and answers the
# annotated requests in the annotation grammar the session's parser reads.

import base64
import json
import os
import signal
import socket
import struct
import threading

import gdb

ANNOTATION_BEGIN = "\n\x1a\x1aannotation-begin\n"
ANNOTATION_END = "\n\x1a\x1aannotation-end\n"
KW = "\x1a\x1a"

# Program states the session knows.
DBG_STATE_NOT_ACTIVE = 0
DBG_STATE_ACTIVE = 1
DBG_STATE_INFERIOR_LOADED = 2
DBG_STATE_INFERIOR_EXITED = 3
DBG_STATE_INFERIOR_LOGICALLY_RUNNING = 4
DBG_STATE_INFERIOR_RUNNING = 5
DBG_STATE_INFERIOR_STOPPED = 6

# Breakpoint change states.
BP_STATE_NEW = 0
BP_STATE_ENABLED = 1
BP_STATE_DISABLED = 2
BP_STATE_OTHER_INFO_CHANGED = 3
BP_STATE_DELETED = 4

MAX_FRAME = 64 << 20
MAX_ELEMENTS = 200
CONTROLLER_ID = 1


# --- The connection's wire format -------------------------------------------
# Frames are a 32-bit big-endian length and that much JSON. Calls are
# {"k": "c"|"o", "o": object, "s": selector, "a": argument, "q": sequence};
# answers {"k": "r"|"x", "q": sequence, ...}; {"k": "d"} gives references back.
# Objects travel as {"@r": id} (the sender's) or {"@y": id} (the receiver's).

class RemoteObject:
    def __init__(self, ident):
        self.ident = ident


class LocalObject:
    def __init__(self, ident):
        self.ident = ident


def encode(value):
    if value is None:
        return None
    if isinstance(value, bool):
        return value
    if isinstance(value, int):
        return value
    if isinstance(value, float):
        if value != value:
            return {"@f": "nan"}
        if value in (float("inf"), float("-inf")):
            return {"@f": "inf" if value > 0 else "-inf"}
        return value
    if isinstance(value, str):
        try:
            value.encode("utf-8")
            return value
        except UnicodeEncodeError:
            raw = value.encode("utf-8", "surrogateescape")
            return {"@s": base64.b64encode(raw).decode("ascii")}
    if isinstance(value, (bytes, bytearray)):
        return {"@b": base64.b64encode(bytes(value)).decode("ascii")}
    if isinstance(value, (list, tuple)):
        return [encode(v) for v in value]
    if isinstance(value, dict):
        items = []
        for k, v in value.items():
            items.append(encode(str(k)))
            items.append(encode(v))
        return {"@d": items}
    if isinstance(value, LocalObject):
        return {"@r": value.ident}
    if isinstance(value, RemoteObject):
        return {"@y": value.ident}
    raise TypeError("cannot send %r" % (value,))


def decode(item):
    if isinstance(item, list):
        return [decode(v) for v in item]
    if not isinstance(item, dict):
        return item
    if len(item) != 1:
        raise ValueError("unexpected object in a message")
    tag, body = next(iter(item.items()))
    if tag == "@d":
        return {str(decode(body[i])): decode(body[i + 1]) for i in range(0, len(body) - 1, 2)}
    if tag == "@s":
        return base64.b64decode(body).decode("utf-8", "surrogateescape")
    if tag == "@b":
        return base64.b64decode(body)
    if tag == "@f":
        return float(body)
    if tag == "@t":
        return float(body)
    if tag == "@r":
        return RemoteObject(body)
    if tag == "@y":
        return LocalObject(body)
    if tag == "@p":
        return decode(body)
    raise ValueError("unknown item in a message")


class Connection:
    """One connection to the session's service. Reads on its own thread;
    writes from any thread, one frame at a time."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        # The name directory is private, but the peer is checked all the
        # same: only our own user may drive this debugger.
        cred = self.sock.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
        _pid, uid, _gid = struct.unpack("3i", cred)
        if uid != os.geteuid():
            self.sock.close()
            raise OSError("the service '%s' is not run by this user" % path)
        self.write_lock = threading.Lock()
        self.pending = {}
        self.pending_lock = threading.Condition()
        self.next_seq = 1
        self.exports = {}
        self.alive = True
        self.on_death = None

    def export(self, ident, obj):
        self.exports[ident] = obj

    def write_message(self, message):
        text = json.dumps(message, ensure_ascii=True, separators=(",", ":")).encode("ascii")
        with self.write_lock:
            self.sock.sendall(struct.pack(">I", len(text)) + text)

    def send(self, target, selector, arg=None):
        """A one-way call; never waits."""
        if not self.alive:
            return
        try:
            self.write_message({"k": "o", "o": target.ident, "s": selector, "a": encode(arg)})
        except OSError:
            self.die()

    def call(self, target_id, selector, arg=None, timeout=30.0):
        with self.pending_lock:
            seq = self.next_seq
            self.next_seq += 1
            self.pending[seq] = None
        self.write_message({"k": "c", "o": target_id, "s": selector, "a": encode(arg), "q": seq})
        with self.pending_lock:
            self.pending_lock.wait_for(lambda: self.pending.get(seq) is not None or not self.alive, timeout)
            answer = self.pending.pop(seq, None)
        if answer is None:
            raise OSError("no answer to %s" % selector)
        if answer.get("k") == "x":
            raise RuntimeError("%s: %s" % (answer.get("n"), answer.get("m")))
        return decode(answer.get("v"))

    def read_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise EOFError()
            data += chunk
        return data

    def serve(self):
        try:
            while True:
                (length,) = struct.unpack(">I", self.read_exact(4))
                if length > MAX_FRAME:
                    raise ValueError("message too large")
                self.handle(json.loads(self.read_exact(length).decode("utf-8")))
        except (EOFError, OSError, ValueError):
            pass
        self.die()

    def handle(self, message):
        kind = message.get("k")
        if kind in ("r", "x"):
            with self.pending_lock:
                if message.get("q") in self.pending:
                    self.pending[message["q"]] = message
                    self.pending_lock.notify_all()
            return
        if kind not in ("c", "o"):
            return  # releases: what we vend lives as long as we do
        oneway = kind == "o"
        selector = message.get("s", "")
        target = self.exports.get(message.get("o"))
        try:
            if target is None:
                raise LookupError("no such object")
            result = target.perform(selector, decode(message.get("a")))
            reply = {"k": "r", "q": message.get("q"), "v": encode(result), "p": []}
        except Exception as e:  # answered to the caller, never fatal here
            if oneway:
                return
            reply = {"k": "x", "q": message.get("q"), "n": "HVInvalidArgumentException", "m": str(e)}
        if not oneway:
            try:
                self.write_message(reply)
            except OSError:
                self.die()

    def die(self):
        if not self.alive:
            return
        self.alive = False
        with self.pending_lock:
            self.pending_lock.notify_all()
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        if self.on_death:
            self.on_death()


# --- Annotated answers ---------------------------------------------------------
# Every value is one non-empty line; a value starting with "{" is a structure.

def one_line(text):
    text = text.replace("\r", " ").replace("\n", " ").strip()
    return text if text else "?"


def value_text(value):
    try:
        text = one_line(value.format_string(raw=False))
    except gdb.error as e:
        text = "<error: %s>" % one_line(str(e))
    if text.startswith("{"):
        # Only structures may start a value with a brace (an empty one, a
        # vector): the text is kept, marked off.
        text = "<%s>" % text
    return text


def strip_type(t):
    try:
        return t.strip_typedefs()
    except gdb.error:
        return t


def is_aggregate(value):
    t = strip_type(value.type)
    if t.code in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION):
        return len(t.fields()) > 0
    if t.code == gdb.TYPE_CODE_ARRAY:
        target = strip_type(t.target())
        if target.code == gdb.TYPE_CODE_INT and target.sizeof == 1:
            return False  # character arrays read as strings
        lo, hi = t.range()
        return hi >= lo
    return False


def flags_of(value):
    t = strip_type(value.type)
    return "*" if t.code == gdb.TYPE_CODE_PTR else "-"


def members_of(value):
    t = strip_type(value.type)
    if t.code == gdb.TYPE_CODE_ARRAY:
        lo, hi = t.range()
        for i in range(lo, min(hi, lo + MAX_ELEMENTS - 1) + 1):
            yield "[%d]" % i, value[i]
        return
    for f in t.fields():
        if getattr(f, "artificial", False):
            continue
        name = f.name if f.name else "<anonymous>"
        try:
            yield name, value[f]
        except gdb.error:
            yield name, None


def write_record(out, value):
    out.append("{\n")
    first = True
    for name, member in members_of(value):
        if not first:
            out.append(", \n")
        first = False
        flags = flags_of(member) if member is not None else "-"
        out.append("%sfield-begin %s\n%s\n%sfield-name-end\n = \n%sfield-value\n" % (KW, flags, one_line(name), KW, KW))
        if member is not None and is_aggregate(member):
            write_record(out, member)
        else:
            out.append(value_text(member) if member is not None else "<unreadable>")
            out.append("\n")
        out.append("%sfield-end\n" % KW)
    out.append("}\n")


def write_argument(out, name, value):
    out.append("%sarg-begin\n%s\n%sarg-name-end\n=\n%sarg-value %s\n" % (KW, one_line(name), KW, KW, flags_of(value)))
    if is_aggregate(value):
        write_record(out, value)
    else:
        out.append(value_text(value) + "\n")
    out.append("%sarg-end\n" % KW)


def frame_arguments(frame):
    try:
        block = frame.block()
    except RuntimeError:
        return []
    while block is not None and block.function is None:
        block = block.superblock
    if block is None:
        return []
    args = []
    for sym in block:
        if sym.is_argument:
            try:
                args.append((sym.print_name, sym.value(frame)))
            except (gdb.error, RuntimeError):
                pass
    return args


def backtrace_text():
    frame = gdb.newest_frame()
    out = []
    level = 0
    while frame is not None:
        pc = frame.pc()
        out.append("%sframe-begin %d 0x%x\n" % (KW, level, pc))
        out.append("%sframe-address\n0x%016x\n%sframe-address-end\n in \n" % (KW, pc, KW))
        out.append("%sframe-function-name\n%s\n" % (KW, one_line(frame.name() or "??")))
        out.append("%sframe-args\n (\n" % KW)
        args = frame_arguments(frame)
        for i, (name, value) in enumerate(args):
            if i:
                out.append(", \n")
            write_argument(out, name, value)
        out.append(")\n")
        sal = frame.find_sal()
        if sal.symtab is not None and sal.line > 0:
            out.append("%sframe-source-begin\n at \n%sframe-source-file\n%s\n%sframe-source-file-end\n:\n"
                       "%sframe-source-line\n%d\n%sframe-source-end\n"
                       % (KW, KW, one_line(sal.symtab.filename), KW, KW, sal.line, KW))
        out.append("\n%sframe-end\n" % KW)
        frame = frame.older()
        level += 1
    return "".join(out)


BP_TYPES = {
    gdb.BP_BREAKPOINT: "breakpoint",
    gdb.BP_WATCHPOINT: "watchpoint",
    gdb.BP_HARDWARE_WATCHPOINT: "hw watchpoint",
    gdb.BP_READ_WATCHPOINT: "read watchpoint",
    gdb.BP_ACCESS_WATCHPOINT: "acc watchpoint",
}
BP_HEADERS = [("0", "Number"), ("1", "Type"), ("2", "Disposition"), ("3", "Enabled"),
              ("4", "Address"), ("5", "What"), ("9", "Commands")]


def breakpoint_location(bp):
    """(file as given, full path or None, line, function, address) of a
    breakpoint's first resolved location, or Nones."""
    try:
        for loc in bp.locations:
            if loc.source:
                return loc.source[0], loc.fullname, loc.source[1], loc.function, loc.address
            return None, None, 0, loc.function, loc.address
    except (AttributeError, gdb.error, RuntimeError):
        pass
    return None, None, 0, None, None


def location_file_line(location):
    location = (location or "").strip()
    if location.startswith("-"):
        return None, 0
    head, sep, tail = location.rpartition(":")
    if sep and tail.isdigit():
        return head, int(tail)
    return None, 0


def breakpoint_rows(bps):
    out = ["%sbreakpoints-headers\n" % KW]
    for col, header in BP_HEADERS:
        out.append("%sfield %s\n%s\n" % (KW, col, header))
    out.append("%sbreakpoints-table\n" % KW)
    for bp in bps:
        out.append("%srecord\n" % KW)
        fname, _full, line, function, address = breakpoint_location(bp)
        if bp.pending:
            addr = "<PENDING>"
            what = one_line(bp.location or "?")
        elif bp.type == gdb.BP_BREAKPOINT:
            addr = "0x%016x" % address if address is not None else "<MULTIPLE>"
            if fname:
                what = ("in %s at %s:%d" % (function, fname, line)) if function else ("at %s:%d" % (fname, line))
            else:
                what = one_line(bp.location or "?")
        else:
            addr = "-"
            what = one_line(bp.expression or "?")
        cells = [("0", str(bp.number)), ("1", BP_TYPES.get(bp.type, "breakpoint")),
                 ("2", "del" if bp.temporary else "keep"), ("3", "y" if bp.enabled else "n"),
                 ("4", addr), ("5", what)]
        for col, text in cells:
            out.append("%sfield %s\n%s\n" % (KW, col, text))
        commands = [c for c in (bp.commands or "").split("\n") if c.strip()]
        if commands:
            out.append("%sfield 9\ncommands-start\n" % KW)
            for c in commands:
                out.append("        %s\n" % c.strip())
            out.append("commands-end\n")
    out.append("%sbreakpoints-table-end\n" % KW)
    return "".join(out)


def error_block(message):
    lines = [one_line(l) for l in str(message).split("\n") if l.strip()] or ["?"]
    return "%serror-begin\n%s\n%serror\n" % (KW, "\n".join(lines), KW)


def annotated_answer(command):
    words = command.split()
    verb = words[0] if words else ""
    if verb in ("bt", "where") or (len(verb) >= 2 and "backtrace".startswith(verb)):
        try:
            gdb.selected_frame()
        except gdb.error:
            # gdb's own word for it, which the parser reads as an empty stack.
            return error_block("No stack.")
        return backtrace_text()
    if len(words) >= 2 and words[0] == "info" and "breakpoints".startswith(words[1]) and len(words[1]) >= 1:
        bps = [b for b in gdb.breakpoints() if b.visible]
        if len(words) > 2:
            wanted = set()
            for w in words[2:]:
                if not w.isdigit():
                    return error_block("Convenience variable must have integer value.\n"
                                       "Args must be numbers or '$' variables.")
                wanted.add(int(w))
            bps = [b for b in bps if b.number in wanted]
            if not bps:
                return error_block("No breakpoint or watchpoint matching '%s'." % " ".join(words[2:]))
        return breakpoint_rows(bps)
    # Anything else has no annotated form: it runs as a plain command.
    return None


# --- The bridge ---------------------------------------------------------------------

class Bridge:
    def __init__(self, path):
        self.conn = Connection(path)
        self.conn.export(CONTROLLER_ID, self)
        self.conn.on_death = self.connection_died
        self.display = None
        self.inferior_pid = 0
        self.known_enabled = {}
        self.reported_frame = None

    # DebuggerController, called on the connection's thread.
    def perform(self, selector, arg):
        if selector == "executeCmd:withTty:withAnnotation:":
            command, tty, annotate = (list(arg) + [None, False, False])[:3]
            command = str(command or "")
            gdb.post_event(lambda: self.execute(command, bool(tty), bool(annotate)))
            return None
        if selector == "interrupt":
            self.interrupt()
            return None
        if selector == "description":
            return "DebuggerController (gdb-bridge)"
        raise LookupError("DebuggerController does not answer %s" % selector)

    def interrupt(self):
        # The program runs in gdb's foreground: a SIGINT stops it and gdb
        # reports the stop, as a Control-C at its terminal would.
        pid = self.inferior_pid
        if pid > 0:
            try:
                os.kill(pid, signal.SIGINT)
            except OSError:
                pass

    def execute(self, command, tty, annotate):
        if annotate:
            try:
                text = annotated_answer(command)
            except gdb.error as e:
                text = error_block(e)
            if text is not None:
                gdb.write(ANNOTATION_BEGIN + text + ANNOTATION_END)
                gdb.flush()
                return
        try:
            gdb.execute(command, from_tty=tty)
        except gdb.error as e:
            gdb.write("%s\n" % e, gdb.STDERR)
        gdb.flush()
        # No prompt follows a command run from here: look for a new frame now.
        self.on_before_prompt()

    # Reports to the session, one-way.
    def report(self, selector, arg=None):
        if self.display is not None:
            self.conn.send(self.display, selector, arg)

    def state(self, value):
        self.report("inferiorStateChanged:", value)

    def start(self):
        threading.Thread(target=self.conn.serve, name="gdb-bridge", daemon=True).start()
        self.display = self.conn.call(0, "rootObject")
        if not isinstance(self.display, RemoteObject):
            raise OSError("the service has no root object")
        self.report("setDebuggerController:", LocalObject(CONTROLLER_ID))
        self.state(DBG_STATE_ACTIVE)
        ev = gdb.events
        ev.stop.connect(self.on_stop)
        ev.cont.connect(self.on_cont)
        ev.exited.connect(self.on_exited)
        ev.new_objfile.connect(self.on_new_objfile)
        ev.before_prompt.connect(self.on_before_prompt)
        ev.breakpoint_created.connect(self.on_bp_created)
        ev.breakpoint_modified.connect(self.on_bp_modified)
        ev.breakpoint_deleted.connect(self.on_bp_deleted)
        if hasattr(ev, "gdb_exiting"):
            ev.gdb_exiting.connect(lambda _e: self.state(DBG_STATE_NOT_ACTIVE))
        if gdb.current_progspace().filename:
            self.state(DBG_STATE_INFERIOR_LOADED)
        for bp in gdb.breakpoints():
            self.on_bp_created(bp)

    def connection_died(self):
        # Without its session the debugger has nobody to serve.
        gdb.post_event(lambda: gdb.execute("quit", to_string=True))

    def on_new_objfile(self, event):
        if event.new_objfile.filename == gdb.current_progspace().filename and self.inferior_pid == 0:
            self.state(DBG_STATE_INFERIOR_LOADED)

    def on_cont(self, event):
        try:
            self.inferior_pid = gdb.selected_inferior().pid
        except gdb.error:
            pass
        self.state(DBG_STATE_INFERIOR_LOGICALLY_RUNNING)

    def on_stop(self, event):
        try:
            self.inferior_pid = gdb.selected_inferior().pid
        except gdb.error:
            pass
        self.state(DBG_STATE_INFERIOR_STOPPED)
        try:
            frame = gdb.selected_frame()
        except gdb.error:
            return
        self.report_frame(frame)
        depth = 0
        f = gdb.newest_frame()
        while f is not None:
            depth += 1
            f = f.older()
        self.report("stackChanged:limitReached:", [depth, False])

    def report_frame(self, frame):
        sal = frame.find_sal()
        if sal.symtab is not None and sal.line > 0:
            thread = gdb.selected_thread()
            self.report("lineChangedForThread:inFile:atStartLine:toEndLine:",
                        [thread.num if thread else 0, sal.symtab.fullname(), sal.line, sal.line])
        self.reported_frame = (frame.level(), frame.pc())
        self.report("frameChanged:", frame.level())

    def on_before_prompt(self):
        # "frame", "up" and "down" select another frame without a stop.
        try:
            frame = gdb.selected_frame()
        except gdb.error:
            self.reported_frame = None
            return
        if (frame.level(), frame.pc()) != self.reported_frame:
            self.report_frame(frame)

    def on_exited(self, event):
        self.inferior_pid = 0
        self.state(DBG_STATE_INFERIOR_EXITED)

    def bp_file_line(self, bp):
        fname, full, line, _f, _a = breakpoint_location(bp)
        if fname:
            return full or fname, line
        loc_file, loc_line = location_file_line(bp.location)
        return loc_file or "", loc_line

    def on_bp_created(self, bp):
        if not bp.visible or bp.type != gdb.BP_BREAKPOINT:
            return
        f, line = self.bp_file_line(bp)
        self.report("breakpointChanged:newState:inFile:atLine:", [bp.number, BP_STATE_NEW, f, line])
        if not bp.enabled:
            self.report("breakpointChanged:newState:inFile:atLine:", [bp.number, BP_STATE_DISABLED, f, line])
        self.known_enabled[bp.number] = bp.enabled

    def on_bp_modified(self, bp):
        if not bp.visible or bp.type != gdb.BP_BREAKPOINT:
            return
        f, line = self.bp_file_line(bp)
        was = self.known_enabled.get(bp.number)
        if was is None or was != bp.enabled:
            state = BP_STATE_ENABLED if bp.enabled else BP_STATE_DISABLED
        else:
            state = BP_STATE_OTHER_INFO_CHANGED
        self.known_enabled[bp.number] = bp.enabled
        self.report("breakpointChanged:newState:inFile:atLine:", [bp.number, state, f, line])

    def on_bp_deleted(self, bp):
        if self.known_enabled.pop(bp.number, None) is None:
            return
        self.report("breakpointChanged:newState:inFile:atLine:", [bp.number, BP_STATE_DELETED, "", 0])


# --- Commands the session sends -----------------------------------------------------

def breakpoint_file(fname):
    if os.path.isabs(fname) and os.path.isfile(fname):
        return fname
    return os.path.basename(fname)


class FutureBreak(gdb.Command):
    """fb FILE:LINE: a breakpoint at that line of the file, pending until the
    file's code is loaded. A path to a file that exists is kept whole, so
    files of the same name in different folders stay apart; any other path
    is reduced to its last component."""

    def __init__(self, name):
        super().__init__(name, gdb.COMMAND_BREAKPOINTS, gdb.COMPLETE_LOCATION)

    def invoke(self, argument, from_tty):
        fname, line = location_file_line(argument)
        if not fname or line <= 0:
            raise gdb.GdbError("Usage: fb FILE:LINE")
        gdb.Breakpoint("%s:%d" % (breakpoint_file(fname), line))


class BreakpointMove(gdb.Command):
    """bw_breakpoint_move N L: moves breakpoint N to line L of its file (a
    new breakpoint with N's settings, then N deleted)."""

    def __init__(self):
        super().__init__("bw_breakpoint_move", gdb.COMMAND_BREAKPOINTS)

    def invoke(self, argument, from_tty):
        words = argument.split()
        if len(words) != 2 or not words[0].isdigit() or not words[1].isdigit() or int(words[1]) <= 0:
            raise gdb.GdbError("Usage: bw_breakpoint_move NUMBER LINE")
        number, line = int(words[0]), int(words[1])
        old = next((b for b in gdb.breakpoints() if b.number == number), None)
        if old is None or old.type != gdb.BP_BREAKPOINT:
            raise gdb.GdbError("No breakpoint number %d." % number)
        fname, _full, _line, _f, _a = breakpoint_location(old)
        if not fname:
            fname, _line = location_file_line(old.location)
        if not fname:
            raise gdb.GdbError("Breakpoint %d is not at a line of a file." % number)
        new = gdb.Breakpoint("%s:%d" % (breakpoint_file(_full or fname), line), temporary=old.temporary)
        new.silent = old.silent
        new.ignore_count = old.ignore_count
        new.thread = old.thread
        if old.condition:
            new.condition = old.condition
        if old.commands:
            new.commands = old.commands
        if not old.enabled:
            new.enabled = False
        old.delete()


def main():
    path = os.environ.get("BW_GDBBRIDGE_SOCKET")
    if not path:
        return
    # A breakpoint request for code not yet loaded stays pending.
    gdb.execute("set breakpoint pending on", to_string=True)
    FutureBreak("fb")
    FutureBreak("future-break")
    BreakpointMove()
    try:
        bridge = Bridge(path)
        bridge.start()
    except (OSError, RuntimeError) as e:
        gdb.write("gdb-bridge: cannot reach the debugger session: %s\n" % e, gdb.STDERR)
        gdb.execute("quit 1")
        return
    globals()["_bridge"] = bridge


main()
