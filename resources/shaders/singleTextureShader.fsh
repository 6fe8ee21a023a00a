precision mediump float;

uniform sampler2D texture1;
uniform vec4 blendColor;

varying vec2 textureCoordinate;

// Textures hold premultiplied colour, so tinting multiplies every channel, alpha included.
void main()
{
    gl_FragColor = texture2D(texture1, textureCoordinate) * blendColor;
}
