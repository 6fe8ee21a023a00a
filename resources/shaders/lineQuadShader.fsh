precision mediump float;

uniform sampler2D pieces[4];
uniform vec4 foregroundColor;
uniform vec4 backgroundColor;

varying vec2 textureCoordinate;
varying float pieceTexture;

// Each quad reads the one of the four textures its vertices name, then maps it as the colour-map
// program does: red weighs the foreground against the background, alpha covers both.
void main()
{
    vec4 texel;
    if (pieceTexture < 0.5)
        texel = texture2D(pieces[0], textureCoordinate);
    else if (pieceTexture < 1.5)
        texel = texture2D(pieces[1], textureCoordinate);
    else if (pieceTexture < 2.5)
        texel = texture2D(pieces[2], textureCoordinate);
    else
        texel = texture2D(pieces[3], textureCoordinate);
    gl_FragColor = mix(backgroundColor, foregroundColor, texel.r) * texel.a;
}
