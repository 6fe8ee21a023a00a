precision mediump float;

uniform sampler2D texture1;
uniform vec4 foregroundColor;
uniform vec4 backgroundColor;

varying vec2 textureCoordinate;

// The texture's red channel says how much of the foreground shows over the background (a glyph's
// body against its outline); its alpha is the coverage of both.
void main()
{
    vec4 texel = texture2D(texture1, textureCoordinate);
    gl_FragColor = mix(backgroundColor, foregroundColor, texel.r) * texel.a;
}
