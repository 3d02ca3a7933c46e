window.tolvaTrack = function () {};
