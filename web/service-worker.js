// SPDX-License-Identifier: MIT
// The site's service worker, for hosts that cannot send the two headers the
// programs need (memory shared between the page and a program's worker):
// it adds them to every response of the site. controls.js registers it and
// loads the page again once.
"use strict";

self.addEventListener("install", () => self.skipWaiting());

self.addEventListener("fetch", (event) => {
  const request = event.request;
  // Other sites' responses are theirs; a request only the cache may answer
  // cannot be made from here.
  if (new URL(request.url).origin !== self.location.origin ||
      (request.cache === "only-if-cached" && request.mode !== "same-origin")) {
    return;
  }
  event.respondWith(fetch(request).then((response) => {
    if (response.status === 0) {
      return response;
    }
    const headers = new Headers(response.headers);
    headers.set("Cross-Origin-Opener-Policy", "same-origin");
    headers.set("Cross-Origin-Embedder-Policy", "require-corp");
    return new Response(response.body, {
      status: response.status, statusText: response.statusText, headers,
    });
  }));
});
