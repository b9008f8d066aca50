// The file cipher lives here.
