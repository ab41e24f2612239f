const port = browser.runtime.connectNative("net.quorvane.test_host");
port.onMessage.addListener((message) => port.postMessage({echo: message}));
port.postMessage({message: "connect", browser: "firefox"});
port.postMessage({hello: "firefox"});
