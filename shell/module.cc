// The plug-in module: every entry point lives in the plug-in library, which the module
// links whole; this file only gives the module target a source of its own.
