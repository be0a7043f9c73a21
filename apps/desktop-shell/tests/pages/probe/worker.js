// A module worker of the window tests: answers every message.
self.onmessage = (event) => self.postMessage(`pong:${event.data}`);
