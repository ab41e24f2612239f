const port = chrome.runtime.connectNative("net.quorvane.test_host");
port.onMessage.addListener((message) => port.postMessage({echo: message}));
port.postMessage({message: "connect", browser: "chrome"});
port.postMessage({hello: "chrome"});
