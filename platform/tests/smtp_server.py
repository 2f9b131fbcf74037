"""A local SMTP server for tests: listens on 127.0.0.1 at a free port, prints
the port on its first line of output and keeps every accepted message in the
folder it is given (N.eml with the message, N.rcpt with the recipients).
Ends when its standard input closes."""
import asyncio
import os
import sys
import threading

from aiosmtpd.smtp import SMTP

folder = sys.argv[1]
count = 0


class Keep:
    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        with open(os.path.join(folder, f"{count}.eml.part"), "wb") as f:
            f.write(envelope.original_content)
        with open(os.path.join(folder, f"{count}.rcpt"), "w") as f:
            f.write("\n".join(envelope.rcpt_tos))
        os.rename(os.path.join(folder, f"{count}.eml.part"), os.path.join(folder, f"{count}.eml"))
        return "250 OK"


async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(Keep(), enable_SMTPUTF8=True), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    done = loop.create_future()
    threading.Thread(target=lambda: (sys.stdin.read(), loop.call_soon_threadsafe(done.set_result, None)),
                     daemon=True).start()
    await done
    server.close()


asyncio.run(main())
