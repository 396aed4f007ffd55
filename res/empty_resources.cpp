// Placeholder until the resource script is compiled.
